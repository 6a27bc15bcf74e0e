#pragma once
// Crash records: one JSON object per line in pending_crashes.jsonl in the
// data folder, appended when a fatal error is raised ("native_crash") or
// when a start finds the previous session's sentinel ("unclean_exit"), and
// handed to the page, which reports them, by take_crash_records. Nothing
// here reports a failure.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kesto/offline/telemetry/session_sentinel.hpp"

namespace kesto::offline::telemetry {

inline constexpr std::string_view kCrashFileName = "pending_crashes.jsonl";
// A take answers at most this many lines, the newest.
inline constexpr std::size_t kMaxTakenRecords = 50;

// The "native_crash" line (without line feed), stamped now, with this
// build's platform. Never throws: ill-formed UTF-8 is replaced.
std::string build_hook_crash_record(std::string_view message, std::string_view location, std::string_view version);

// The "unclean_exit" line for the previous session's sentinel (nullopt when
// it could not be read), detected now.
std::string build_unclean_exit_record(const std::optional<SessionSentinel>& previous, std::string_view version);

// Appends the line and a line feed to the crash file, creating the folder
// and the file when missing. When the file does not end with a line feed
// (a torn append), one is written first, so the new record stays whole.
void append_crash_record(const std::filesystem::path& data_dir, std::string_view line);

// At start: turns a sentinel left by the previous run into an
// "unclean_exit" record (none when that run was in the background), flushes
// the crash file to disk, then writes this session's fresh sentinel. Under
// the lock.
void check_previous_session(const std::filesystem::path& data_dir, std::string_view version);

// The stored lines (trimmed, blank ones dropped, the newest 50, oldest
// first), the file deleted or else emptied. Ill-formed UTF-8 is replaced
// line by line. Under the lock.
std::vector<std::string> take_crash_records(const std::filesystem::path& data_dir);

}  // namespace kesto::offline::telemetry
