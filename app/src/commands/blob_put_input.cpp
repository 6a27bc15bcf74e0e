/*
 * Checks an attachment record member by member and moves its values into the input of the blob
 * store. Small readers handle required text, optional text and optional integers;
 * parse_blob_put_input calls them in a fixed order and returns the first failure, so that order
 * decides which of several errors is seen.
 */
#include "commands/blob_put_input.hpp"

#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "dispatch/json_mismatch.hpp"

namespace kesto::app::commands {
namespace {

using nlohmann::json;

// `key` is the member looked up and `member` the name used in the message; they differ when the
// older name is read. A null value counts as present and fails as a type mismatch, not as a
// missing field.
Result<std::string> required_text(json& record, std::string_view member, std::string_view key) {
  const auto found = record.find(key);
  if (found == record.end()) return fail("missing field `" + std::string(member) + "`");
  if (!found->is_string()) return fail(invalid_type(*found, "a string"));
  return std::move(found->get_ref<std::string&>());
}

// Absent and null both mean no value, while an empty string is kept as a value.
Result<std::optional<std::string>> optional_text(json& record, std::string_view member) {
  const auto found = record.find(member);
  if (found == record.end() || found->is_null()) return std::optional<std::string>();
  if (!found->is_string()) return fail(invalid_type(*found, "a string"));
  return std::move(found->get_ref<std::string&>());
}

Result<std::optional<std::int64_t>> optional_i64(const json& record, std::string_view member) {
  const auto found = record.find(member);
  if (found == record.end() || found->is_null()) return std::optional<std::int64_t>();
  // Tested before is_number_integer, which is also true for unsigned numbers. Without the range
  // check 9223372036854775808, one above the largest int64, would wrap to a negative number.
  if (found->is_number_unsigned()) {
    if (found->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return fail(invalid_value(*found, "i64"));
    }
    return found->get<std::int64_t>();
  }
  if (found->is_number_integer()) return found->get<std::int64_t>();
  // Fractions end up here, so 1.0 is refused even though its value is whole.
  return fail(invalid_type(*found, "i64"));
}

}  // namespace

Result<offline::blobs::NativeBlobPutInput> parse_blob_put_input(json value) {
  if (!value.is_object()) return fail(invalid_type(value, "an attachment record"));
  offline::blobs::NativeBlobPutInput input;

  auto id = required_text(value, "id", "id");
  if (!id) return fail(id.error());
  input.id = std::move(*id);

  auto job = required_text(value, "job_client_uuid", "job_client_uuid");
  if (!job) return fail(job.error());
  input.job_client_uuid = std::move(*job);

  // With neither name present the older one is looked up, fails, and is reported as missing
  // `field`. The duplicate test looks at the keys alone, so a null under one of the names still
  // counts.
  const bool has_field = value.contains("field");
  if (has_field && value.contains("field_name")) return fail("duplicate field `field`");
  auto field = required_text(value, "field", has_field ? "field" : "field_name");
  if (!field) return fail(field.error());
  input.field = std::move(*field);

  auto filename = optional_text(value, "filename");
  if (!filename) return fail(filename.error());
  input.filename = std::move(*filename);

  auto mime_type = optional_text(value, "mime_type");
  if (!mime_type) return fail(mime_type.error());
  input.mime_type = std::move(*mime_type);

  // Unlike the optional texts above, a null here is refused; only an absent member leaves the
  // input's default in place.
  if (const auto data = value.find("data_base64"); data != value.end()) {
    if (!data->is_string()) return fail(invalid_type(*data, "a string"));
    input.data_base64 = std::move(data->get_ref<std::string&>());
  }

  auto created_at = optional_i64(value, "created_at");
  if (!created_at) return fail(created_at.error());
  input.created_at = *created_at;
  return input;
}

}  // namespace kesto::app::commands
