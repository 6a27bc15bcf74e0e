/*
 * Sends the HTTP requests of a sync run through libcurl and sorts every outcome into a
 * SyncHttpReply: parsed JSON, an HTTP failure or a network failure. build settles the headers and
 * the timeout and opens one curl handle; send then uses that handle for each request, while the
 * callbacks collect the reply in a Transfer on its stack. fetch_sync_page builds on send and picks
 * the request form the server accepts, recording refusals in the caller's flags so that later
 * pages skip them. http_failure_message turns a failure into a text to show to the user.
 */
#include "kesto/offline/sync/transport.hpp"

#include <algorithm>
#include <climits>
#include <mutex>

#include <curl/curl.h>

#include "kesto/core/str_cat.hpp"
#include "kesto/core/text.hpp"
#include "kesto/offline/db/sql_checks.hpp"
#include "kesto/offline/sync/runs.hpp"

namespace kesto::offline::sync {
namespace {

using core::str_cat;
using core::trim_unicode_white_space;

// Setting bit 0x20 folds upper case onto lower case: 'A' (0x41) becomes 'a' (0x61). Bytes from
// 0x80 up match none of the tests, so non-ASCII names are refused.
bool is_token_char(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool valid_header_name(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) { return is_token_char(static_cast<unsigned char>(c)); });
}

// Refuses CR, LF and the other control characters except tab, so a value cannot end its line and
// begin another header. Bytes from 0x80 up pass, and so does an empty value.
bool valid_header_value(std::string_view value) {
  return std::ranges::all_of(value, [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c == '\t' || (c >= 0x20 && c != 0x7F);
  });
}

// Sets a header, replacing one of the same name (any case).
void set_header(HeaderList& headers, std::string name, std::string value) {
  // An invalid header is dropped without a report, and an earlier one of the same name stays in
  // force.
  if (!valid_header_name(name) || !valid_header_value(value)) return;
  const auto lower = db::ascii_lower(name);
  const auto same = std::ranges::find_if(headers, [&](const auto& h) { return db::ascii_lower(h.first) == lower; });
  // The replacement keeps the old position but takes the new spelling of the name.
  if (same != headers.end()) {
    *same = {std::move(name), std::move(value)};
  } else {
    headers.emplace_back(std::move(name), std::move(value));
  }
}

// The deepest nesting of arrays and objects in a JSON text, stopping once
// past `limit`.
int json_depth(std::string_view text, int limit) {
  // Brackets are counted without matching their kinds; unbalanced text is left for the JSON parser
  // to refuse.
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // Skips the escaped character, so that \" does not end the string and brackets after it are
      // not counted.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      // With a limit of 2, "[[[[" returns 3 at the third bracket, so a caller only needs to
      // compare the result with the limit.
      if (deepest > limit) return deepest;
    } else if (c == ']' || c == '}') --depth;
  }
  return deepest;
}

struct Transfer {
  std::string body;
  bool too_large = false;
  std::vector<std::pair<std::string, std::string>> headers;
};

// libcurl calls this for each piece of the body. Returning fewer bytes than were offered makes it
// abort the transfer with a write error, and too_large tells send the real cause.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (transfer->body.size() + n > max_reply_bytes) {
    transfer->too_large = true;
    return 0;
  }
  transfer->body.append(data, n);
  return n;
}

// libcurl passes one whole header line per call: "ETag: abc\r\n" is stored as "etag" and "abc".
// Lines without a colon, such as the blank line that ends the block, are accepted but not stored.
// Repeated headers each keep their own entry.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  // A new status line (after a 100 Continue) starts a new header block.
  if (line.starts_with("HTTP/")) transfer->headers.clear();
  if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    auto value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.remove_suffix(1);
    transfer->headers.emplace_back(db::ascii_lower(line.substr(0, colon)), std::string(value));
  }
  return n;
}

// Transfers end at once when the program closes.
int on_progress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return sync_runs_stopping() ? 1 : 0; }

SyncHttpReply network_failure(std::string text) {
  SyncHttpReply reply;
  reply.kind = SyncHttpReply::Kind::network_failure;
  reply.text = std::move(text);
  return reply;
}

SyncHttpReply http_failure(std::uint16_t status, std::string text) {
  SyncHttpReply reply;
  reply.kind = SyncHttpReply::Kind::http_failure;
  reply.status = status;
  reply.text = std::move(text);
  return reply;
}

}  // namespace

void init_sync_transport() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The name must be given in lower case, since on_header stores the keys that way. Of repeated
// headers the first is returned; the pointer refers into this reply and must not outlive it.
const std::string* SyncHttpReply::header(std::string_view name) const {
  for (const auto& [key, header_value] : headers) {
    if (key == name) return &header_value;
  }
  return nullptr;
}

// Owns the curl handle. The pointer stays null until build fills it, and also when curl_easy_init
// fails, hence the check before the cleanup.
struct SyncHttpClient::Handle {
  CURL* curl = nullptr;
  ~Handle() {
    if (curl != nullptr) curl_easy_cleanup(curl);
  }
};

SyncHttpClient::SyncHttpClient(HeaderList headers, std::uint64_t timeout_ms)
    : headers_(std::move(headers)), timeout_ms_(timeout_ms), handle_(std::make_unique<Handle>()) {}
SyncHttpClient::SyncHttpClient(SyncHttpClient&&) noexcept = default;
SyncHttpClient& SyncHttpClient::operator=(SyncHttpClient&&) noexcept = default;
SyncHttpClient::~SyncHttpClient() = default;

// Later sources override earlier ones, because set_header replaces by name: first the token, then
// the tenant, then headers, then extra_headers. An Authorization entry in either map therefore
// wins over access_token.
Result<SyncHttpClient> SyncHttpClient::build(std::string_view access_token,
                                             const std::optional<std::string>& tenant_header,
                                             const std::optional<HeaderList>& headers,
                                             const std::optional<HeaderList>& extra_headers,
                                             std::optional<std::uint64_t> timeout_ms) {
  init_sync_transport();
  HeaderList list;
  const auto token = trim_unicode_white_space(access_token);
  if (!token.empty()) {
    // Both "abc" and "Bearer abc" end up as "Bearer abc"; a scheme already present keeps its own
    // case.
    const bool has_scheme = db::ascii_lower(token.substr(0, 7)) == "bearer ";
    set_header(list, "Authorization", has_scheme ? std::string(token) : str_cat("Bearer ", token));
  }
  if (tenant_header) {
    const auto tenant = trim_unicode_white_space(*tenant_header);
    if (!tenant.empty()) set_header(list, "x-tenant", std::string(tenant));
  }
  for (const auto* map : {&headers, &extra_headers}) {
    if (!*map) continue;
    for (const auto& [name, value] : **map) {
      // Trimming comes before the validity check, which would otherwise drop a name with a stray
      // space around it.
      set_header(list, std::string(trim_unicode_white_space(name)), std::string(trim_unicode_white_space(value)));
    }
  }
  // The floor of one second also keeps 0 from reaching libcurl, where it would mean no timeout at
  // all.
  SyncHttpClient client(std::move(list), std::max<std::uint64_t>(timeout_ms.value_or(default_timeout_ms), 1000));
  client.handle_->curl = curl_easy_init();
  if (client.handle_->curl == nullptr) return fail("failed to build HTTP client: curl_easy_init failed");
  return client;
}

// Runs one request to its end on the calling thread. The curl handle is shared by all requests of
// this client, so two threads must not call send on it at once. extra_headers apply to this
// request only, as they are merged into a copy of headers_.
SyncHttpReply SyncHttpClient::send(std::string_view method, const std::string& url, const nlohmann::json* body,
                                   const HeaderList* extra_headers, const std::vector<FormPart>* form) {
  CURL* curl = handle_->curl;
  // Reset keeps the connection cache, so a run's requests share connections.
  curl_easy_reset(curl);
  // libcurl is given pointers to transfer, error and payload, so they must stay alive and in place
  // until curl_easy_perform returns.
  Transfer transfer;
  char error[CURL_ERROR_SIZE] = {};
  std::string payload;
  curl_slist* header_list = nullptr;
  HeaderList sent = headers_;
  if (extra_headers != nullptr) {
    for (const auto& [name, value] : *extra_headers) set_header(sent, name, value);
  }
  // A form takes precedence: when both are given, the JSON body is not sent.
  if (form != nullptr) body = nullptr;
  curl_mime* mime = nullptr;
  if (form != nullptr) {
    mime = curl_mime_init(curl);
    for (const auto& part : *form) {
      curl_mimepart* field = curl_mime_addpart(mime);
      curl_mime_name(field, part.name.c_str());
      // The explicit size lets the content hold NUL bytes; libcurl copies the data.
      curl_mime_data(field, part.content.data(), part.content.size());
      if (part.filename) curl_mime_filename(field, part.filename->c_str());
      if (part.content_type) curl_mime_type(field, part.content_type->c_str());
    }
  }
  for (const auto& [name, value] : sent) {
    // libcurl reads "Name:" as an order to remove that header, so an empty value is written
    // "Name;", which sends the header empty. The list copies each string, so the temporaries may
    // die here.
    header_list = curl_slist_append(header_list, value.empty() ? str_cat(name, ";").c_str() : str_cat(name, ": ", value).c_str());
  }
  // Removes the "Expect: 100-continue" that libcurl may add to larger uploads, which would make it
  // wait for the server before sending the body.
  header_list = curl_slist_append(header_list, "Expect:");
  if (body != nullptr) {
    // Invalid UTF-8 is replaced rather than making dump throw past the raw curl lists, which are
    // freed only further down.
    payload = body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    header_list = curl_slist_append(header_list, "Content-Type: application/json");
  }
  const std::string verb(method);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect is not followed: its 3xx status falls outside 200 to 299 and comes back as an HTTP
  // failure.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps libcurl from using signals for timeouts, which is needed in a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Limits the whole transfer, connecting included. The cap keeps a huge 64-bit value from turning
  // negative in the cast to long.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::min<std::uint64_t>(timeout_ms_, LONG_MAX)));
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  // libcurl calls on_progress only when progress is switched on, so without this line closing the
  // program would not stop a transfer.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  if (mime != nullptr) curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
  if (body != nullptr) {
    // POSTFIELDS keeps the pointer instead of copying, so payload must not change before the
    // transfer ends.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
  }
  // libcurl uses GET by default and POST once a body or form is set. Other cases need the verb
  // spelled out: PUT or DELETE, and also a POST that carries nothing.
  if (verb != "GET" && !(verb == "POST" && (body != nullptr || mime != nullptr))) {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
  }

  const CURLcode code = curl_easy_perform(curl);
  // The header list and the form may be freed only after the transfer, which reads them;
  // curl_mime_free accepts null.
  curl_slist_free_all(header_list);
  curl_mime_free(mime);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  const auto status16 = static_cast<std::uint16_t>(std::clamp<long>(status, 0, 65535));

  // Tested before the curl code, because the abort by on_body also shows up as a curl error and
  // would pass for a network failure. The reply is an HTTP failure even when the status is 200.
  if (transfer.too_large) {
    auto reply = http_failure(status16, str_cat("reply larger than ", max_reply_bytes, " bytes"));
    reply.headers = std::move(transfer.headers);
    return reply;
  }
  if (code != CURLE_OK) {
    if (code == CURLE_ABORTED_BY_CALLBACK) return network_failure("request stopped: the application is closing");
    // The error buffer holds the more detailed text but may be left empty, in which case the
    // general text for the code is used.
    return network_failure(error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(code)));
  }
  if (!core::is_valid_utf8(transfer.body)) transfer.body = core::to_valid_utf8(transfer.body);

  SyncHttpReply reply;
  reply.status = status16;
  reply.headers = std::move(transfer.headers);
  if (status < 200 || status > 299) {
    reply.kind = SyncHttpReply::Kind::http_failure;
    reply.text = std::move(transfer.body);
    return reply;
  }
  // Measured before parsing, so that no deeply nested value is built; nlohmann's dump, for one,
  // recurses once per level.
  if (json_depth(transfer.body, max_reply_json_depth) > max_reply_json_depth) {
    reply.kind = SyncHttpReply::Kind::http_failure;
    reply.text = str_cat("invalid JSON response: nesting deeper than ", max_reply_json_depth, " levels");
    return reply;
  }
  try {
    // An empty body is not valid JSON, so a 204 without content ends as an HTTP failure that still
    // carries status 204.
    reply.value = nlohmann::json::parse(transfer.body);
    reply.kind = SyncHttpReply::Kind::json;
  } catch (const nlohmann::json::exception& e) {
    reply.kind = SyncHttpReply::Kind::http_failure;
    reply.text = str_cat("invalid JSON response: ", e.what());
  }
  return reply;
}

Status check_api_base_url(std::string_view api_base_url) {
  const auto lower = db::ascii_lower(api_base_url.substr(0, 8));
  if (lower.starts_with("http://") || lower.starts_with("https://")) return {};
  return fail(str_cat("invalid API base URL (only http:// and https:// addresses are used): ", api_base_url));
}

std::string mobile_sync_base_url(std::string_view api_base_url, bool v2) {
  while (api_base_url.ends_with('/')) api_base_url.remove_suffix(1);
  return str_cat(api_base_url, v2 ? "/v2/mobile-sync" : "/mobile-sync");
}

std::string percent_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // The unsigned type matters for bytes from 0x80 up, which as a signed char would give a
    // negative index into hex. "é" (0xC3 0xA9) becomes "%C3%A9", and a space becomes "%20", not
    // "+".
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  return out;
}

namespace {

// Labels are joined before encoding, so "a" and "b" become "labels=a%2Cb". Null or empty labels
// leave the parameter out. Unlike page_body, this form does not carry the device_id.
std::string page_query(const PageRequest& request) {
  nlohmann::json cursors = nlohmann::json::object();
  for (const auto& [label, cursor] : request.cursors) cursors[label] = cursor_to_json(cursor);
  auto query = str_cat("cursors=", percent_encode(cursors.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)),
                       "&page_size=", request.page_size);
  if (request.labels != nullptr && !request.labels->empty()) {
    std::string joined;
    for (const auto& label : *request.labels) joined += str_cat(joined.empty() ? "" : ",", label);
    query += str_cat("&labels=", percent_encode(joined));
  }
  return query;
}

// Holds the same cursors and page size as page_query, but labels go as an array, and device_id is
// added unless it is blank.
nlohmann::json page_body(const PageRequest& request) {
  nlohmann::json cursors = nlohmann::json::object();
  for (const auto& [label, cursor] : request.cursors) cursors[label] = cursor_to_json(cursor);
  nlohmann::json body = {{"cursors", std::move(cursors)}, {"page_size", request.page_size}};
  if (request.labels != nullptr && !request.labels->empty()) body["labels"] = *request.labels;
  if (request.device_id) {
    const auto device = trim_unicode_white_space(*request.device_id);
    if (!device.empty()) body["device_id"] = std::string(device);
  }
  return body;
}

}  // namespace

// Tries up to three forms in turn: v2 POST, v2 GET, then GET on the path without v2. A POST
// answered 405 moves on to the v2 GET; a 404 from either v2 request goes straight to the old path.
// The flags belong to the caller and must be kept between pages, or each page repeats the refused
// requests.
SyncHttpReply fetch_sync_page(SyncHttpClient& client, std::string_view api_base_url, SyncEndpointFlags& flags,
                              const PageRequest& request) {
  // A reference, so that a 405 switches off POST for this kind of endpoint alone. pages_v2, in
  // contrast, is shared by both kinds.
  bool& post = request.endpoint == "bootstrap" ? flags.bootstrap_post : flags.pull_post;
  if (flags.pages_v2 && post) {
    const auto body = page_body(request);
    auto reply = client.send("POST", str_cat(mobile_sync_base_url(api_base_url, true), "/", request.endpoint, "/"), &body);
    if (reply.is_http_failure() && reply.status == 404) {
      flags.pages_v2 = false;
    } else if (reply.is_http_failure() && reply.status == 405) {
      post = false;
    } else {
      // Success, network failures and other statuses such as 500 return at once and leave the
      // flags alone, since they do not show that the form is unsupported.
      return reply;
    }
  }
  const auto query = page_query(request);
  if (flags.pages_v2) {
    auto reply = client.send("GET", str_cat(mobile_sync_base_url(api_base_url, true), "/", request.endpoint, "/?", query));
    if (!(reply.is_http_failure() && reply.status == 404)) return reply;
    flags.pages_v2 = false;
  }
  return client.send("GET", str_cat(mobile_sync_base_url(api_base_url, false), "/", request.endpoint, "/?", query));
}

// Counts code points, not bytes, by skipping UTF-8 continuation bytes (10xxxxxx). The cut falls
// where character 201 starts, so no character is split; a text of exactly 200 is returned
// unchanged.
std::string truncate_error_text(std::string_view text) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (characters == 200) return str_cat(text.substr(0, i), "…");
    ++characters;
  }
  return std::string(text);
}

// Prefers the server's own words: the first non-blank string among the keys, in the order listed,
// then the strings of non_field_errors. After that come the fixed texts by status, and only for
// other codes the raw body.
std::string http_failure_message(std::optional<std::uint16_t> status, const nlohmann::json* body,
                                 std::string_view body_text) {
  if (body != nullptr && body->is_object()) {
    for (const char* key : {"detail", "error", "message", "msg", "reason"}) {
      const auto member = body->find(key);
      // A member of another type is passed over, so {"detail": [], "message": "x"} gives "x".
      if (member == body->end() || !member->is_string()) continue;
      const auto text = trim_unicode_white_space(member->get_ref<const std::string&>());
      if (!text.empty()) return truncate_error_text(text);
    }
    if (const auto errors = body->find("non_field_errors"); errors != body->end() && errors->is_array()) {
      std::string joined;
      bool any = false;
      for (const auto& item : *errors) {
        if (!item.is_string()) continue;
        joined += str_cat(any ? "، " : "", item.get_ref<const std::string&>());
        any = true;
      }
      if (any) return truncate_error_text(joined);
    }
  }
  const std::uint16_t code = status.value_or(0);
  switch (code) {
    // A missing status counts as 0 and is reported as no connection.
    case 0: return "تعذّر الاتصال بالخادم — سيُعاد الإرسال تلقائياً عند توفر الإنترنت";
    case 401: return "انتهت صلاحية الجلسة أو يلزم تسجيل الدخول مجدداً (401)";
    case 403: return "غير مصرّح بالوصول — راجع صلاحيات الحساب (403)";
    case 404: return "نقطة المزامنة أو المسار غير متوفر على الخادم (404)";
    case 500: return "خطأ داخلي في الخادم (500) — راجع الدعم الفني";
    case 502: return "الخادم غير متاح مؤقتاً — سيُعاد الإرسال تلقائياً";
    case 503:
    case 504: return "تعذّر الاتصال بالخادم مؤقتاً — سيُعاد الإرسال تلقائياً";
    default: break;
  }
  const auto text = trim_unicode_white_space(body_text);
  // A text that starts with "<" is taken for markup, such as a proxy's error page, and is not
  // shown.
  if (!text.empty() && !text.starts_with("<")) return truncate_error_text(text);
  return str_cat("فشل الاتصال بالخادم (رمز ", code, ") — أعد المحاولة.");
}

}  // namespace kesto::offline::sync
