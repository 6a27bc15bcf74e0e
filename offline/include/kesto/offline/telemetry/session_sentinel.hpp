#pragma once
// The session sentinel: a small JSON file in the data folder that says a
// session is running, with the last route the page reached. A clean exit
// deletes it; the next start that still finds it knows the previous session
// did not end cleanly. Nothing here reports a failure.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kesto::offline::telemetry {

inline constexpr std::string_view kSentinelFileName = "session_running.json";
inline constexpr std::string_view kSentinelTemporaryName = "session_running.json.tmp";

// The fields in the order the file keeps them.
struct SessionSentinel {
  std::string started_at;
  std::string last_route;
  std::string version;
  std::string os;
  std::string arch;
  bool in_background = false;
  bool background_tracked = false;

  bool operator==(const SessionSentinel&) const = default;
};

// A sentinel begun now with route "/", this build's platform and both flags
// false.
SessionSentinel fresh_session_sentinel(std::string_view version);

// The compact JSON text of the file (keys in field order, no spaces, no
// trailing line feed). Never throws: ill-formed UTF-8 is replaced.
std::string serialize_session_sentinel(const SessionSentinel& sentinel);

// The strict reader: exactly one JSON object of valid UTF-8, the five texts
// required, the two flags optional (false), other keys skipped whatever
// their value, a repeated key, trailing bytes or deep nesting refused.
std::optional<SessionSentinel> parse_session_sentinel(std::string_view text);

// The route without query and fragment, trimmed of Unicode white space,
// "/" when empty, cut to at most 256 bytes at a character boundary.
std::string sanitize_route(std::string_view route);

// Replaces the sentinel through the ".tmp" file and a rename; when that
// cannot be done the text is written directly. The caller holds the lock.
void write_session_sentinel(const std::filesystem::path& data_dir, const SessionSentinel& sentinel);

// The readable sentinel in the folder, if any. The caller holds the lock.
std::optional<SessionSentinel> read_session_sentinel(const std::filesystem::path& data_dir);

// A breadcrumb: the sentinel's route replaced (a fresh sentinel when the
// file is missing or unreadable). Takes the lock.
void update_sentinel_route(const std::filesystem::path& data_dir, std::string_view version, std::string_view route);

// A background report: the sentinel's flag set and marked as tracked (a
// fresh sentinel when the file is missing or unreadable). Takes the lock.
void set_sentinel_background(const std::filesystem::path& data_dir, std::string_view version, bool in_background);

// Deletes the sentinel and its temporary file. Takes the lock.
void clear_session_sentinel(const std::filesystem::path& data_dir);

}  // namespace kesto::offline::telemetry
