/*
 * Turns a JSON object into one of two option records, one for pulling and one for pushing, and
 * works out the limits that follow from them. A static table of fields drives one shared reader,
 * which matches a key to a field, converts and stores its value, and returns the first problem as
 * an error text. Reading checks types and integer ranges but fills in no defaults, so an option
 * left out stays an empty optional. The functions at the end supply defaults and bounds, so code
 * that needs a limit should call them rather than read the optional.
 */
#include "kesto/offline/sync/config.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <string_view>

#include "kesto/core/str_cat.hpp"

namespace kesto::offline::sync {
namespace {

using nlohmann::json;
using core::str_cat;

// How the reader names a value it refuses.
std::string describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return str_cat("boolean `", value.get<bool>() ? "true" : "false", "`");
    case json::value_t::number_integer: return str_cat("integer `", value.get<std::int64_t>(), "`");
    case json::value_t::number_unsigned: return str_cat("integer `", value.get<std::uint64_t>(), "`");
    case json::value_t::number_float: return str_cat("floating point `", value.dump(), "`");
    // The replace handler matters: by default dump throws on bytes that are not valid UTF-8, so
    // building the error text would itself fail. dump also adds the quotes and escapes.
    case json::value_t::string: return str_cat("string ", value.dump(-1, ' ', false, json::error_handler_t::replace));
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

// For a value of the wrong JSON kind, such as the string "5" where a u64 is expected.
std::string invalid_type(const json& value, std::string_view expected) {
  return str_cat("invalid type: ", describe(value), ", expected ", expected);
}

// For a value of the right kind but outside the range, such as 300 where a u8 is expected.
std::string invalid_value(const json& value, std::string_view expected) {
  return str_cat("invalid value: ", describe(value), ", expected ", expected);
}

// Leaves out untouched on failure. An empty string is accepted, so a required text field is
// checked for presence, not for content.
Status read_text(const json& v, std::string& out) {
  if (!v.is_string()) return fail(invalid_type(v, "a string"));
  out = v.get<std::string>();
  return {};
}

// An unsigned integer no larger than `max`, written without a fraction.
Result<std::uint64_t> read_unsigned(const json& v, std::uint64_t max, std::string_view name) {
  // This test must come first, because is_number_integer is also true for unsigned values, and
  // reading a large one as int64 would give a wrong number.
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n > max) return fail(invalid_value(v, name));
    return n;
  }
  if (v.is_number_integer()) {
    // A value built in code (not parsed) holds non-negative integers as signed.
    const auto n = v.get<std::int64_t>();
    // The sign is tested before the cast: -1 cast to uint64 becomes 18446744073709551615, which
    // would pass when max is the u64 limit.
    if (n < 0 || static_cast<std::uint64_t>(n) > max) return fail(invalid_value(v, name));
    return static_cast<std::uint64_t>(n);
  }
  // Floating point lands here even when it is whole, so 5.0 is refused.
  return fail(invalid_type(v, name));
}

Result<std::int64_t> read_signed(const json& v) {
  if (v.is_number_unsigned()) {
    // Anything above 9223372036854775807 would turn negative in the cast below, so it is refused
    // first.
    if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return fail(invalid_value(v, "i64"));
    }
    return static_cast<std::int64_t>(v.get<std::uint64_t>());
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return fail(invalid_type(v, "i64"));
}

// Entries are appended, so a bad entry leaves the earlier ones in out; as_map passes a local list
// and drops it on failure. A null entry is an error here, since null means absence just for a
// whole field.
Status read_map(const json& v, HeaderList& out) {
  if (!v.is_object()) return fail(invalid_type(v, "a map"));
  for (const auto& [name, item] : v.items()) {
    if (!item.is_string()) return fail(invalid_type(item, "a string"));
    out.emplace_back(name, item.get<std::string>());
  }
  return {};
}

// One field of a record: its snake_case name, the keys that set it, and how
// a value is stored (null has already been taken for absence).
template <class Record>
struct Field {
  std::string_view name;
  // A field with fewer than four spellings leaves the remaining slots as empty views, which is why
  // read_record refuses to match an empty key.
  std::array<std::string_view, 4> keys;
  bool required;
  std::function<Status(Record&, const json&)> set;
  std::function<void(Record&)> clear;  // null: the optional field stays absent
};

// The lambdas capture member and convert by value because they outlive this call inside a static
// table. Callers spell out T, since it cannot be deduced from a plain function passed as
// std::function.
template <class Record, class T>
Field<Record> opt_field(std::string_view name, std::array<std::string_view, 4> keys, std::optional<T> Record::*member,
                        std::function<Result<T>(const json&)> convert) {
  return {name, keys, false,
          [member, convert](Record& r, const json& v) -> Status {
            // Converts into a local first, so the record changes only once the value has been
            // accepted.
            auto value = convert(v);
            if (!value) return std::unexpected(std::move(value.error()));
            r.*member = std::move(*value);
            return {};
          },
          [member](Record& r) { r.*member = std::nullopt; }};
}

template <class Record>
Field<Record> text_field(std::string_view name, std::array<std::string_view, 4> keys, std::string Record::*member) {
  // With no clear function, a null reaches read_text and is refused as an invalid type instead of
  // counting as absent.
  return {name, keys, true, [member](Record& r, const json& v) { return read_text(v, r.*member); }, nullptr};
}

Result<std::string> as_text(const json& v) {
  std::string out;
  if (auto ok = read_text(v, out); !ok) return std::unexpected(std::move(ok.error()));
  return out;
}
Result<HeaderList> as_map(const json& v) {
  HeaderList out;
  if (auto ok = read_map(v, out); !ok) return std::unexpected(std::move(ok.error()));
  return out;
}
Result<bool> as_bool(const json& v) {
  // No coercion: 0, 1 and "true" are all refused.
  if (!v.is_boolean()) return fail(invalid_type(v, "a boolean"));
  return v.get<bool>();
}
Result<std::uint64_t> as_u64(const json& v) { return read_unsigned(v, std::numeric_limits<std::uint64_t>::max(), "u64"); }
Result<std::uint8_t> as_u8(const json& v) {
  // The limit of 255 is what lets the cast below keep the value unchanged.
  auto n = read_unsigned(v, 255, "u8");
  if (!n) return std::unexpected(std::move(n.error()));
  return static_cast<std::uint8_t>(*n);
}
// One bad element rejects the whole list. An empty array is valid and gives a present but empty
// list, unlike null, which leaves the option absent.
Result<std::vector<std::string>> as_texts(const json& v) {
  if (!v.is_array()) return fail(invalid_type(v, "a sequence"));
  std::vector<std::string> out;
  for (const auto& item : v) {
    if (!item.is_string()) return fail(invalid_type(item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}
// Elements go through read_signed, so [1, 2.5] fails on 2.5 and nothing is stored.
Result<std::vector<std::int64_t>> as_integers(const json& v) {
  if (!v.is_array()) return fail(invalid_type(v, "a sequence"));
  std::vector<std::int64_t> out;
  for (const auto& item : v) {
    auto n = read_signed(item);
    if (!n) return std::unexpected(std::move(n.error()));
    out.push_back(*n);
  }
  return out;
}

// Walks the keys of the input, not the fields, and stops at the first error. Missing fields are
// looked for last, so a bad value is reported ahead of a missing one.
template <class Record>
Result<Record> read_record(const json& value, std::string_view record_name, const std::vector<Field<Record>>& fields) {
  if (!value.is_object()) return fail(invalid_type(value, str_cat("struct ", record_name)));
  Record record{};
  // Tracks fields, not keys, so two spellings of one field collide: dbName together with db_name
  // is reported as a duplicate of db_name.
  std::vector<bool> seen(fields.size(), false);
  for (const auto& [key, item] : value.items()) {
    const auto field = std::ranges::find_if(fields, [&](const Field<Record>& f) {
      return std::ranges::find(f.keys, std::string_view(key)) != f.keys.end() && !key.empty();
    });
    // Unknown keys are skipped, whatever their value.
    if (field == fields.end()) continue;
    const auto index = static_cast<std::size_t>(field - fields.begin());
    if (seen[index]) return fail(str_cat("duplicate field `", field->name, "`"));
    // Marked before the null check, so a null also uses up the field: pageSize null plus page_size
    // 5 is a duplicate, not 5.
    seen[index] = true;
    if (item.is_null() && field->clear) {
      field->clear(record);
      continue;
    }
    if (auto stored = field->set(record, item); !stored) return std::unexpected(std::move(stored.error()));
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].required && !seen[i]) return fail(str_cat("missing field `", fields[i].name, "`"));
  }
  return record;
}

using R = SyncRequestConfig;
using P = PushOutboxConfig;

// Built once, on the first call. The views in it point at string literals, so they stay valid.
// headers and extra_headers are separate fields and may both be given, while maxPages and
// maxPagesPerRound are one field and may not.
const std::vector<Field<R>>& request_fields() {
  static const std::vector<Field<R>> fields{
      text_field<R>("db_name", {"dbName", "db_name"}, &R::db_name),
      text_field<R>("api_base_url", {"apiBaseUrl", "api_base_url"}, &R::api_base_url),
      text_field<R>("access_token", {"accessToken", "access_token", "authToken", "auth_token"}, &R::access_token),
      opt_field<R, std::string>("tenant_header", {"tenantHeader", "tenant_header"}, &R::tenant_header, as_text),
      opt_field<R, HeaderList>("extra_headers", {"extraHeaders", "extra_headers"}, &R::extra_headers, as_map),
      opt_field<R, HeaderList>("headers", {"headers"}, &R::headers, as_map),
      opt_field<R, std::vector<std::string>>("labels", {"labels"}, &R::labels, as_texts),
      opt_field<R, std::uint64_t>("page_size", {"pageSize", "page_size"}, &R::page_size, as_u64),
      opt_field<R, std::uint64_t>("max_pages", {"maxPages", "max_pages", "maxPagesPerRound", "max_pages_per_round"},
                                  &R::max_pages, as_u64),
      opt_field<R, std::uint64_t>("max_pages_per_label", {"maxPagesPerLabel", "max_pages_per_label"},
                                  &R::max_pages_per_label, as_u64),
      opt_field<R, bool>("refresh_anchors", {"refreshAnchors", "refresh_anchors"}, &R::refresh_anchors, as_bool),
      opt_field<R, std::string>("tombstone_mode", {"tombstoneMode", "tombstone_mode"}, &R::tombstone_mode, as_text),
      opt_field<R, bool>("disable_auto_rebootstrap", {"disableAutoRebootstrap", "disable_auto_rebootstrap"},
                         &R::disable_auto_rebootstrap, as_bool),
      opt_field<R, std::uint64_t>("timeout_ms", {"timeoutMs", "timeout_ms"}, &R::timeout_ms, as_u64),
      opt_field<R, std::string>("device_id", {"deviceId", "device_id"}, &R::device_id, as_text),
  };
  return fields;
}

// A field can have at most four spellings, the size of the keys array; batch_size and access_token
// already use them all.
const std::vector<Field<P>>& push_fields() {
  static const std::vector<Field<P>> fields{
      text_field<P>("db_name", {"dbName", "db_name"}, &P::db_name),
      opt_field<P, std::string>("tenant_key", {"tenantKey", "tenant_key"}, &P::tenant_key, as_text),
      text_field<P>("api_base_url", {"apiBaseUrl", "api_base_url"}, &P::api_base_url),
      text_field<P>("access_token", {"accessToken", "access_token", "authToken", "auth_token"}, &P::access_token),
      opt_field<P, std::string>("user_id", {"userId", "user_id"}, &P::user_id, as_text),
      opt_field<P, std::string>("tenant_header", {"tenantHeader", "tenant_header"}, &P::tenant_header, as_text),
      opt_field<P, HeaderList>("extra_headers", {"extraHeaders", "extra_headers"}, &P::extra_headers, as_map),
      opt_field<P, HeaderList>("headers", {"headers"}, &P::headers, as_map),
      opt_field<P, std::int64_t>("job_id", {"jobId", "job_id"}, &P::job_id, read_signed),
      opt_field<P, std::vector<std::int64_t>>("job_ids", {"jobIds", "job_ids"}, &P::job_ids, as_integers),
      opt_field<P, bool>("ignore_backoff", {"ignoreBackoff", "ignore_backoff"}, &P::ignore_backoff, as_bool),
      opt_field<P, HeaderList>("aliases", {"aliases"}, &P::aliases, as_map),
      opt_field<P, std::uint64_t>("batch_size", {"batchSize", "batch_size", "maxBatchSize", "max_batch_size"},
                                  &P::batch_size, as_u64),
      opt_field<P, std::uint64_t>("max_jobs", {"maxJobs", "max_jobs"}, &P::max_jobs, as_u64),
      opt_field<P, std::int64_t>("max_retries", {"maxRetries", "max_retries"}, &P::max_retries, read_signed),
      opt_field<P, std::int64_t>("backoff_cap_ms", {"backoffCapMs", "backoff_cap_ms"}, &P::backoff_cap_ms, read_signed),
      opt_field<P, bool>("treat_shift_required_as_permanent",
                         {"treatShiftRequiredAsPermanent", "treat_shift_required_as_permanent"},
                         &P::treat_shift_required_as_permanent, as_bool),
      opt_field<P, std::uint64_t>("timeout_ms", {"timeoutMs", "timeout_ms"}, &P::timeout_ms, as_u64),
      opt_field<P, std::string>("device_id", {"deviceId", "device_id"}, &P::device_id, as_text),
      opt_field<P, std::uint8_t>("shop_decimals", {"shopDecimals", "shop_decimals"}, &P::shop_decimals, as_u8),
  };
  return fields;
}

}  // namespace

Result<SyncRequestConfig> read_sync_request_config(const nlohmann::json& value) {
  return read_record<R>(value, "SyncRequestConfig", request_fields());
}

Result<PushOutboxConfig> read_push_outbox_config(const nlohmann::json& value) {
  return read_record<P>(value, "PushOutboxConfig", push_fields());
}

// Absent gives 1000, 0 gives 1 and 5000 gives 2000.
std::uint64_t effective_page_size(const SyncRequestConfig& config) {
  return std::clamp<std::uint64_t>(config.page_size.value_or(1000), 1, 2000);
}

// Has a lower bound but no upper one: 0 becomes 1, and a large value passes as given.
std::uint64_t pull_page_cap(const SyncRequestConfig& config) {
  return config.max_pages ? std::max<std::uint64_t>(*config.max_pages, 1) : 40;
}

// The per-label value wins even when it is smaller: 0 per label with max_pages 10 gives 1, not 10.
// With neither set the budget is 200, not the 40 of pull_page_cap.
std::uint64_t bootstrap_page_budget(const SyncRequestConfig& config) {
  const auto given = config.max_pages_per_label ? config.max_pages_per_label : config.max_pages;
  return given ? std::max<std::uint64_t>(*given, 1) : 200;
}

bool effective_refresh_anchors(const SyncRequestConfig& config) { return config.refresh_anchors.value_or(true); }

// A given size is held to 2 through 25, so 1 becomes 2 and 100 becomes 25.
std::uint64_t push_batch_size(const PushOutboxConfig& config) {
  return config.batch_size ? std::clamp<std::uint64_t>(*config.batch_size, 2, 25) : 20;
}

// Zero and negative values become 1.
std::int64_t push_max_retries(const PushOutboxConfig& config) {
  return config.max_retries ? std::max<std::int64_t>(*config.max_retries, 1) : 10;
}

// The floor of 1000 applies to a given value, so 0 or a negative number becomes 1000.
std::int64_t push_backoff_cap_ms(const PushOutboxConfig& config) {
  return config.backoff_cap_ms ? std::max<std::int64_t>(*config.backoff_cap_ms, 1000) : 60000;
}

std::uint8_t push_shop_decimals(const PushOutboxConfig& config) { return config.shop_decimals.value_or(2); }

// Merges both options: job_ids {3, 5} with job_id 5 stays {3, 5}, and with job_id 7 becomes {3, 5,
// 7}. Repeats inside job_ids are kept. The result is empty both when neither option is set and
// when job_ids is an empty list, so a caller cannot tell these apart.
std::vector<std::int64_t> push_job_filter(const PushOutboxConfig& config) {
  std::vector<std::int64_t> ids = config.job_ids.value_or(std::vector<std::int64_t>{});
  if (config.job_id && std::ranges::find(ids, *config.job_id) == ids.end()) ids.push_back(*config.job_id);
  return ids;
}

}  // namespace kesto::offline::sync
