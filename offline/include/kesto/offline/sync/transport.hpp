#pragma once
// The sync engine's road to the shop server over libcurl: one client per
// run carrying the authentication, tenant and extra headers; single requests
// sorted into three kinds of reply; page fetches of the pull and bootstrap
// endpoints with their POST-to-GET and v2-to-older fall-backs; and the Arabic
// wording of a failed reply.
//
// Only http and https addresses are used, redirects are never followed (they
// would carry the token elsewhere), certificates are verified, replies are
// capped in size and JSON nesting, and bytes that are not UTF-8 read as
// U+FFFD.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kesto/core/result.hpp"
#include "kesto/offline/sync/config.hpp"
#include "kesto/offline/sync/sync_state.hpp"

namespace kesto::offline::sync {

// curl_global_init, once per process (at start-up; later calls do nothing).
void init_sync_transport();

inline constexpr std::size_t max_reply_bytes = 256u << 20;
inline constexpr int max_reply_json_depth = 128;

struct SyncHttpReply {
  enum class Kind { json, http_failure, network_failure };
  Kind kind = Kind::network_failure;
  std::uint16_t status = 0;  // json and http_failure
  nlohmann::json value;      // json
  // http_failure: the body (or "invalid JSON response: ..."); network_failure:
  // the client's error text.
  std::string text;
  // Response headers, names lower-cased, in arrival order.
  std::vector<std::pair<std::string, std::string>> headers;

  bool is_json() const { return kind == Kind::json; }
  bool is_http_failure() const { return kind == Kind::http_failure; }
  bool is_network_failure() const { return kind == Kind::network_failure; }
  // The value of a response header (name in lower case), or nullptr.
  const std::string* header(std::string_view name) const;
};

// Fall-backs a run has found; all set when it starts, only ever cleared.
struct SyncEndpointFlags {
  bool pages_v2 = true;        // "/v2/mobile-sync" for pull and bootstrap pages
  bool bootstrap_post = true;  // the bootstrap endpoint takes POST
  bool pull_post = true;       // the pull endpoint takes POST
  bool anchors_v2 = true;      // "/v2/mobile-sync" for anchors
  bool anchors_post = true;    // the anchors endpoint takes POST
};

// One part of a multipart form: a text field (no file name, no type) or a file.
struct FormPart {
  std::string name;
  std::string content;
  std::optional<std::string> filename;
  std::optional<std::string> content_type;
};

class SyncHttpClient {
 public:
  // Errors read "failed to build HTTP client: ...".
  static Result<SyncHttpClient> build(std::string_view access_token, const std::optional<std::string>& tenant_header,
                                      const std::optional<HeaderList>& headers,
                                      const std::optional<HeaderList>& extra_headers,
                                      std::optional<std::uint64_t> timeout_ms);

  SyncHttpClient(SyncHttpClient&&) noexcept;
  SyncHttpClient& operator=(SyncHttpClient&&) noexcept;
  ~SyncHttpClient();

  // A body, when given, is sent as JSON; a form instead of it as
  // multipart/form-data. Extra headers join the client's own for this
  // request; a header whose name or value is not fit to send is left out.
  SyncHttpReply send(std::string_view method, const std::string& url, const nlohmann::json* body = nullptr,
                     const HeaderList* extra_headers = nullptr, const std::vector<FormPart>* form = nullptr);

  // The headers sent with every request, in order.
  const HeaderList& default_headers() const { return headers_; }
  std::uint64_t timeout_ms() const { return timeout_ms_; }

 private:
  struct Handle;
  SyncHttpClient(HeaderList headers, std::uint64_t timeout_ms);
  HeaderList headers_;
  std::uint64_t timeout_ms_;
  std::unique_ptr<Handle> handle_;
};

// Refuses an address that is not http:// or https://.
Status check_api_base_url(std::string_view api_base_url);

// The base without trailing "/", then "/v2/mobile-sync" or "/mobile-sync".
std::string mobile_sync_base_url(std::string_view api_base_url, bool v2);

struct PageRequest {
  std::string_view endpoint;  // "pull" or "bootstrap"
  const CursorMap& cursors;
  std::uint64_t page_size;
  const std::vector<std::string>* labels;  // absent or empty: all labels
  const std::optional<std::string>& device_id;
};

// One page: POST at v2, GET at v2, GET at the older base, as the flags allow.
SyncHttpReply fetch_sync_page(SyncHttpClient& client, std::string_view api_base_url, SyncEndpointFlags& flags,
                              const PageRequest& request);

std::string percent_encode(std::string_view text);
// The text of a failed request as an outbox job stores it (Arabic).
std::string http_failure_message(std::optional<std::uint16_t> status, const nlohmann::json* body,
                                 std::string_view body_text);
// At most 200 characters, then "…".
std::string truncate_error_text(std::string_view text);

}  // namespace kesto::offline::sync
