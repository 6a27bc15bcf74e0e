#include "ipc/request_json.hpp"

#include <set>
#include <vector>

#include "kesto/core/json_depth.hpp"

namespace kesto::app {
namespace {

using nlohmann::json;

// nlohmann's message without its "[json.exception...] " prefix.
std::string parse_error_text(const json::exception& error) {
  std::string_view text = error.what();
  if (text.starts_with('[')) {
    const auto end = text.find("] ");
    if (end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

// One object or array being read; for an object, the members seen so far
// and the one whose value is being read.
struct Level {
  bool object = false;
  std::set<std::string, std::less<>> members;
  std::string member;
};

void note_repeat(const std::vector<Level>& levels, const std::string& member, RequestJson& out) {
  const bool in_args = levels.size() >= 2 && levels[0].member == "args" && levels[1].object;
  if (!in_args) {
    if (!out.repeated_outside) out.repeated_outside = member;
    return;
  }
  const std::string& argument = levels.size() == 2 ? member : levels[1].member;
  out.repeated_in_args.emplace(argument, member);
}

// Thrown by the reader's callback to stop at the first level too deep.
struct TooDeep {};

}  // namespace

Result<RequestJson> read_request_json(std::string_view text) {
  RequestJson out;
  std::vector<Level> levels;
  const json::parser_callback_t note = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        if (levels.size() >= core::max_json_depth) throw TooDeep{};
        levels.push_back({event == json::parse_event_t::object_start, {}, {}});
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end: levels.pop_back(); break;
      case json::parse_event_t::key: {
        Level& level = levels.back();
        level.member = parsed.get<std::string>();
        if (!level.members.insert(level.member).second) note_repeat(levels, level.member, out);
        break;
      }
      case json::parse_event_t::value: break;
    }
    return true;
  };
  try {
    out.value = json::parse(text, note);
  } catch (const json::exception& error) {
    return fail(parse_error_text(error));
  } catch (const TooDeep&) {
    return fail(core::json_too_deep_text());
  }
  return out;
}

}  // namespace kesto::app
