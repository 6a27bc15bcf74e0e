#pragma once
// The attachment record that blob_put receives (snake_case members only).

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "kesto/core/result.hpp"

namespace kesto::offline::blobs {

struct NativeBlobPutInput {
  std::string id;
  std::string job_client_uuid;
  std::string field;  // also accepted as "field_name"
  std::optional<std::string> filename;
  std::optional<std::string> mime_type;
  std::string data_base64;  // absent: no bytes
  std::optional<std::int64_t> created_at;
};

// Reads the record; other members are ignored. Failures name the member:
// "missing field `id`", "duplicate field `field`" (both "field" and
// "field_name" given), or a wrong JSON type.
// The record's texts are moved out of `value`.
Result<NativeBlobPutInput> parse_blob_put_input(nlohmann::json value);

}  // namespace kesto::offline::blobs
