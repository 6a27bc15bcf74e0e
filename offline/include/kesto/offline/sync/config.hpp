#pragma once
// The settings the web application hands each sync command under the
// argument key "config": SyncRequestConfig for the pull and the bootstrap,
// PushOutboxConfig for the outbox push. The readers apply no defaults; the
// effective values are the functions below, used wherever a field is read.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kesto/core/result.hpp"

namespace kesto::offline::sync {

// A map of text to text in the order the JSON object gave it.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct SyncRequestConfig {
  std::string db_name;
  std::string api_base_url;
  std::string access_token;
  std::optional<std::string> tenant_header;
  std::optional<HeaderList> extra_headers;
  std::optional<HeaderList> headers;
  std::optional<std::vector<std::string>> labels;
  std::optional<std::uint64_t> page_size;
  std::optional<std::uint64_t> max_pages;
  std::optional<std::uint64_t> max_pages_per_label;
  std::optional<bool> refresh_anchors;
  std::optional<std::string> tombstone_mode;
  std::optional<bool> disable_auto_rebootstrap;
  std::optional<std::uint64_t> timeout_ms;
  std::optional<std::string> device_id;
};

struct PushOutboxConfig {
  std::string db_name;
  std::optional<std::string> tenant_key;
  std::string api_base_url;
  std::string access_token;
  std::optional<std::string> user_id;
  std::optional<std::string> tenant_header;
  std::optional<HeaderList> extra_headers;
  std::optional<HeaderList> headers;
  std::optional<std::int64_t> job_id;
  std::optional<std::vector<std::int64_t>> job_ids;
  std::optional<bool> ignore_backoff;
  std::optional<HeaderList> aliases;
  std::optional<std::uint64_t> batch_size;
  std::optional<std::uint64_t> max_jobs;
  std::optional<std::int64_t> max_retries;
  std::optional<std::int64_t> backoff_cap_ms;
  std::optional<bool> treat_shift_required_as_permanent;
  std::optional<std::uint64_t> timeout_ms;
  std::optional<std::string> device_id;
  std::optional<std::uint8_t> shop_decimals;
};

// Read a record from the value of "config". Errors are the reader's cause
// ("missing field `db_name`", "duplicate field `access_token`",
// "invalid type: ...", "invalid value: ..."), which the command puts after
// the shell's argument error prefix.
Result<SyncRequestConfig> read_sync_request_config(const nlohmann::json& value);
Result<PushOutboxConfig> read_push_outbox_config(const nlohmann::json& value);

// Effective values.
inline constexpr std::uint64_t default_timeout_ms = 45000;
std::uint64_t effective_page_size(const SyncRequestConfig& config);        // 1..2000, 1000
std::uint64_t pull_page_cap(const SyncRequestConfig& config);              // max(max_pages, 1), 40
std::uint64_t bootstrap_page_budget(const SyncRequestConfig& config);      // per label, 200
bool effective_refresh_anchors(const SyncRequestConfig& config);           // true
std::uint64_t push_batch_size(const PushOutboxConfig& config);             // 2..25, 20
std::int64_t push_max_retries(const PushOutboxConfig& config);             // max(n, 1), 10
std::int64_t push_backoff_cap_ms(const PushOutboxConfig& config);          // max(n, 1000), 60000
std::uint8_t push_shop_decimals(const PushOutboxConfig& config);           // 2
// job_ids in order, then job_id unless already among them.
std::vector<std::int64_t> push_job_filter(const PushOutboxConfig& config);

}  // namespace kesto::offline::sync
