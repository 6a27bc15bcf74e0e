#pragma once
// How one queued job becomes the request the push sends: its path, method,
// mutation id and stamp, and a copy of its payload with server ids in
// place of local ones and money amounts at their currency's decimals.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "kesto/core/decimal.hpp"
#include "kesto/offline/sync/outbox_jobs.hpp"

namespace kesto::offline::sync {

// Local id -> server id.
using AliasMap = std::map<std::string, std::string>;

struct RoutedRequest {
  std::string path;
  std::string url;
  std::string method;
  std::string mutation_id;
  std::optional<std::string> expected_updated_at;
  nlohmann::json payload;
};

// nullopt when the type is unknown or a needed id is missing (or is "." or "..").
std::optional<RoutedRequest> route_outbox_job(const OutboxJob& job, std::string_view api_base_url,
                                              const AliasMap& aliases, std::optional<std::uint8_t> shop_decimals);

bool is_edit_job_type(std::string_view type);
std::optional<std::string> outbox_shift_id(const OutboxJob& job);

// Replaces texts equal to the local id (and numbers whose text is it) by
// the server id, down to six levels below the root; the root's "id" and
// "client_uuid" stay. Returns whether anything changed.
bool replace_local_id(nlohmann::json& value, std::string_view local_id, std::string_view server_id);

int currency_decimals(const std::optional<std::string>& code, int fallback);

struct NormalizedDecimal {
  core::Int128 scaled = 0;
  std::string text;
  bool changed = false;
};
std::optional<NormalizedDecimal> normalize_decimal_value(const nlohmann::json& value, int decimals);
std::string format_scaled_amount(core::Int128 scaled, int decimals);
bool normalize_money_field(nlohmann::json& object, std::string_view name, int decimals);
std::optional<core::Int128> read_scaled_field(const nlohmann::json& object, std::string_view name, int decimals);

}  // namespace kesto::offline::sync
