#include "kesto/offline/telemetry/crash_records.hpp"

#include <unistd.h>

#include <system_error>

#include <nlohmann/json.hpp>

#include "files/posix_file.hpp"
#include "kesto/core/text.hpp"
#include "kesto/core/time.hpp"
#include "kesto/offline/health/files.hpp"
#include "kesto/offline/telemetry/context.hpp"
#include "telemetry/crash_file.hpp"

namespace kesto::offline::telemetry {
namespace fs = std::filesystem;
namespace {

std::string compact(const nlohmann::ordered_json& record) {
  return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// A previous run that was in the background when it ended left no record;
// a build that cannot tell (one that never reported its state) counts as
// in the background when it is a mobile one.
bool ended_in_background(const SessionSentinel& sentinel) {
  return sentinel.in_background || (sentinel.os == "android" && !sentinel.background_tracked);
}

}  // namespace

std::string build_hook_crash_record(std::string_view message, std::string_view location, std::string_view version) {
  nlohmann::ordered_json record;
  record["kind"] = "native_crash";
  record["message"] = message;
  record["location"] = location;
  record["timestamp"] = core::utc_now_iso();
  record["version"] = version;
  record["os"] = kBuildOs;
  record["arch"] = kBuildArch;
  return compact(record);
}

std::string build_unclean_exit_record(const std::optional<SessionSentinel>& previous, std::string_view version) {
  nlohmann::ordered_json record;
  record["kind"] = "unclean_exit";
  if (previous) {
    record["started_at"] = previous->started_at;
    record["last_route"] = sanitize_route(previous->last_route);
    record["version"] = previous->version;
    record["os"] = previous->os;
    record["arch"] = previous->arch;
  } else {
    record["started_at"] = "";
    record["last_route"] = "/";
    record["version"] = version;
    record["os"] = kBuildOs;
    record["arch"] = kBuildArch;
  }
  record["detected_at"] = core::utc_now_iso();
  record["was_foreground"] = true;
  return compact(record);
}

void append_crash_record(const fs::path& data_dir, std::string_view line) {
  std::error_code error;
  fs::create_directories(data_dir, error);
  if (error) return;
  std::string text(line);
  text += '\n';
  append_to_crash_file((data_dir / kCrashFileName).c_str(), text.data(), text.size());
}

void check_previous_session(const fs::path& data_dir, std::string_view version) {
  const TelemetryLockGuard lock;
  const fs::path sentinel_file = data_dir / kSentinelFileName;
  std::error_code error;
  if (fs::exists(fs::symlink_status(sentinel_file, error))) {
    const auto previous = read_session_sentinel(data_dir);
    if (!previous || !ended_in_background(*previous))
      append_crash_record(data_dir, build_unclean_exit_record(previous, version));
  }
  // Every record waiting, this one and those of fatal errors of the previous
  // run, reaches the disk before the old sentinel is replaced: a power cut
  // now must not keep the new sentinel and lose the record.
  const fs::path crash_file = data_dir / kCrashFileName;
  if (fs::exists(crash_file, error)) {
    (void)health::sync_to_disk(crash_file);
    (void)health::sync_to_disk(data_dir);
  }
  write_session_sentinel(data_dir, fresh_session_sentinel(version));
}

std::vector<std::string> take_crash_records(const fs::path& data_dir) {
  const TelemetryLockGuard lock;
  const fs::path crash_file = data_dir / kCrashFileName;
  const auto content = files::read_whole_file(crash_file);
  if (!content) return {};
  // A torn or damaged append must not keep every later record from the page.
  const std::string text = core::is_valid_utf8(*content) ? *content : core::to_valid_utf8(*content);

  std::vector<std::string> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = core::trim_unicode_white_space(rest.substr(0, end));
    if (!line.empty()) lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  if (lines.size() > kMaxTakenRecords) lines.erase(lines.begin(), lines.end() - kMaxTakenRecords);

  if (::unlink(crash_file.c_str()) != 0) (void)::truncate(crash_file.c_str(), 0);
  return lines;
}

}  // namespace kesto::offline::telemetry
