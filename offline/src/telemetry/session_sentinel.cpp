/*
 * Keeps the small JSON file that describes the running session, so that the next start can tell
 * how this one ended. Updates read the file, change one part of it and write the whole object
 * back, starting from a fresh sentinel when the file is missing or refused. The two updates and
 * the clearing take TelemetryLockGuard themselves; the plain read and write do not, so a caller
 * that pairs them has to hold the lock, as check_previous_session does. Parsing is strict: one
 * wrong type, repeated key or missing text field rejects the whole file.
 */
#include "kesto/offline/telemetry/session_sentinel.hpp"

#include <fcntl.h>

#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "files/posix_file.hpp"
#include "kesto/core/text.hpp"
#include "kesto/core/time.hpp"
#include "kesto/offline/telemetry/context.hpp"

namespace kesto::offline::telemetry {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kMaxRouteBytes = 256;
// Deeper values (only possible under keys the reader skips) are refused.
constexpr std::size_t kMaxDepth = 64;

// Reads the sentinel object event by event, so that a repeated key is seen
// and unknown values are skipped without being built.
class SentinelReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  // All five text fields must have been seen and the object closed. The two flags may be absent
  // and then keep their initial values.
  std::optional<SessionSentinel> result() const {
    if (!ended_ || !has_started_at_ || !has_last_route_ || !has_version_ || !has_os_ || !has_arch_) return std::nullopt;
    return sentinel_;
  }

  bool null() override { return scalar(); }
  bool boolean(bool value) override {
    if (!at_member()) return skipped();
    // A flag key accepts a boolean only and a text key refuses one, so "version": true fails the
    // parse, while a boolean under an unknown key is passed over.
    if (key_ == "in_background") sentinel_.in_background = value;
    else if (key_ == "background_tracked") sentinel_.background_tracked = value;
    else return known_text_key() ? false : true;
    return true;
  }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t) override { return scalar(); }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool string(string_t& value) override {
    if (!at_member()) return skipped();
    if (key_ == "started_at") return take(sentinel_.started_at, has_started_at_, value);
    if (key_ == "last_route") return take(sentinel_.last_route, has_last_route_, value);
    if (key_ == "version") return take(sentinel_.version, has_version_, value);
    if (key_ == "os") return take(sentinel_.os, has_os_, value);
    if (key_ == "arch") return take(sentinel_.arch, has_arch_, value);
    return !known_flag_key();
  }
  bool binary(binary_t&) override { return false; }
  // A known key never holds an object, hence the refusal at depth 1. The sentinel object itself
  // counts as depth 1, so the 64th open container is still accepted and the 65th ends the parse.
  bool start_object(std::size_t) override {
    if (depth_ == 0 && started_) return false;
    if (depth_ == 1 && known_key()) return false;
    started_ = true;
    return ++depth_ <= kMaxDepth;
  }
  bool key(string_t& name) override {
    // Names inside nested objects are ignored, so a "version" below an unknown key neither counts
    // as a repeat nor changes key_.
    if (depth_ != 1) return true;
    // Any name repeated in the sentinel object fails, unknown ones included; returning false from
    // an event stops the parser.
    if (!seen_.insert(name).second) return false;
    key_ = name;
    return true;
  }
  bool end_object() override {
    // start_array refuses an array at the top, so depth 0 is reached again only when the sentinel
    // object closes.
    if (--depth_ == 0) ended_ = true;
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ == 0 || (depth_ == 1 && known_key())) return false;
    return ++depth_ <= kMaxDepth;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // A value directly under a key of the sentinel object.
  bool at_member() const { return depth_ == 1; }
  // A value outside the object (the whole text is a scalar) fails; one
  // nested under a skipped key is fine.
  bool skipped() const { return depth_ > 0; }
  bool scalar() { return at_member() ? !known_key() : skipped(); }
  bool known_text_key() const {
    return key_ == "started_at" || key_ == "last_route" || key_ == "version" || key_ == "os" || key_ == "arch";
  }
  bool known_flag_key() const { return key_ == "in_background" || key_ == "background_tracked"; }
  bool known_key() const { return known_text_key() || known_flag_key(); }
  // Presence is recorded apart from the text, so an empty string still counts as a given field.
  bool take(std::string& field, bool& present, string_t& value) {
    field = std::move(value);
    present = true;
    return true;
  }

  SessionSentinel sentinel_;
  std::set<std::string, std::less<>> seen_;
  std::string key_;
  std::size_t depth_ = 0;
  bool started_ = false;
  bool ended_ = false;
  bool has_started_at_ = false, has_last_route_ = false, has_version_ = false, has_os_ = false, has_arch_ = false;
};

// Creates or truncates the file and writes the text; false on any failure.
bool write_text_file(const fs::path& path, std::string_view text) {
  files::Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file.valid()) return false;
  if (files::write_all(file.get(), text) != 0) return false;
  // A write error may only show up at close, so its result decides too.
  return file.close() == 0;
}

}  // namespace

SessionSentinel fresh_session_sentinel(std::string_view version) {
  // The values are positional: in_background and background_tracked come last, and swapping two of
  // the strings would still compile.
  return SessionSentinel{core::utc_now_iso(), "/", std::string(version), std::string(kBuildOs), std::string(kBuildArch),
                         false, false};
}

std::string serialize_session_sentinel(const SessionSentinel& sentinel) {
  nlohmann::ordered_json object;
  object["started_at"] = sentinel.started_at;
  object["last_route"] = sentinel.last_route;
  object["version"] = sentinel.version;
  object["os"] = sentinel.os;
  object["arch"] = sentinel.arch;
  object["in_background"] = sentinel.in_background;
  object["background_tracked"] = sentinel.background_tracked;
  // Bytes that are not valid UTF-8 become replacement characters; the default handler would throw
  // instead.
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<SessionSentinel> parse_session_sentinel(std::string_view text) {
  // The JSON reader would skip a byte-order mark; the file may not have one.
  if (!core::is_valid_utf8(text) || text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  SentinelReader reader;
  // The last argument makes the parse strict, so text after the closing brace is refused.
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &reader, nlohmann::json::input_format_t::json, true))
    return std::nullopt;
  return reader.result();
}

// Drops query and fragment, then trims and shortens: "/orders?id=5#top" becomes "/orders", and
// "?id=5" leaves nothing and becomes "/". The result is never empty and has at most 256 bytes.
std::string sanitize_route(std::string_view route) {
  route = route.substr(0, route.find_first_of("?#"));
  route = core::trim_unicode_white_space(route);
  if (route.empty()) return "/";
  if (route.size() > kMaxRouteBytes) {
    // The size check makes route[256] readable. If a two-byte character fills bytes 255 and 256,
    // the loop steps back to 255 and the character is dropped whole.
    std::size_t cut = kMaxRouteBytes;
    // Back off over continuation bytes to the start of the cut character.
    while (cut > 0 && (static_cast<unsigned char>(route[cut]) & 0xC0) == 0x80) --cut;
    route = route.substr(0, cut);
  }
  return std::string(route);
}

// Writes the temporary file and renames it over the target, so that a reader finds the old or the
// new text complete. If either step fails, the target is written directly as a last resort.
// Failures are not reported to the caller.
void write_session_sentinel(const fs::path& data_dir, const SessionSentinel& sentinel) {
  std::error_code error;
  fs::create_directories(data_dir, error);
  if (error) return;
  const std::string text = serialize_session_sentinel(sentinel);
  const fs::path target = data_dir / kSentinelFileName;
  const fs::path temporary = data_dir / kSentinelTemporaryName;
  if (!write_text_file(temporary, text)) {
    write_text_file(target, text);
    return;
  }
  fs::rename(temporary, target, error);
  if (!error) return;
  write_text_file(target, text);
  fs::remove(temporary, error);
}

std::optional<SessionSentinel> read_session_sentinel(const fs::path& data_dir) {
  const auto text = files::read_whole_file(data_dir / kSentinelFileName);
  if (!text) return std::nullopt;
  return parse_session_sentinel(*text);
}

void update_sentinel_route(const fs::path& data_dir, std::string_view version, std::string_view route) {
  const TelemetryLockGuard lock;
  std::string sanitized = sanitize_route(route);
  // Without a readable sentinel the session restarts here, with the current time as started_at.
  SessionSentinel sentinel = read_session_sentinel(data_dir).value_or(fresh_session_sentinel(version));
  sentinel.last_route = std::move(sanitized);
  write_session_sentinel(data_dir, sentinel);
}

void set_sentinel_background(const fs::path& data_dir, std::string_view version, bool in_background) {
  const TelemetryLockGuard lock;
  SessionSentinel sentinel = read_session_sentinel(data_dir).value_or(fresh_session_sentinel(version));
  sentinel.in_background = in_background;
  // Set for both directions: from now on ended_in_background relies on in_background alone, even
  // on Android.
  sentinel.background_tracked = true;
  write_session_sentinel(data_dir, sentinel);
}

// With the sentinel gone, the next check_previous_session records no unclean exit. A file that is
// already missing is no error.
void clear_session_sentinel(const fs::path& data_dir) {
  const TelemetryLockGuard lock;
  // Files only: a folder of either name stays.
  ::unlink((data_dir / kSentinelFileName).c_str());
  ::unlink((data_dir / kSentinelTemporaryName).c_str());
}

}  // namespace kesto::offline::telemetry
