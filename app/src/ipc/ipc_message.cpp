#include "ipc/ipc_message.hpp"

#include "ipc/request_json.hpp"

namespace kesto::app {
namespace {

// Nesting depth of JSON text, counted outside strings.
std::size_t nesting_depth(std::string_view text) {
  std::size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') deepest = std::max(deepest, ++depth);
    else if ((c == ']' || c == '}') && depth > 0) --depth;
  }
  return deepest;
}

}  // namespace

Result<IpcRequest> parse_ipc_message(std::string_view text, const InvokeKey& key) {
  if (nesting_depth(text) > kMaxMessageDepth)
    return fail("invalid IPC message: nested deeper than " + std::to_string(kMaxMessageDepth) + " levels");
  auto read = read_request_json(text);
  if (!read) return fail("invalid IPC message: " + read.error());
  nlohmann::json& message = read->value;
  if (!message.is_object()) return fail(std::string(kRefusedKey));
  const auto key_field = message.find("key");
  if (key_field == message.end() || !key_field->is_string() || !key.matches(key_field->get_ref<const std::string&>()))
    return fail(std::string(kRefusedKey));

  if (read->repeated_outside) return fail("invalid IPC message: duplicate member `" + *read->repeated_outside + "`");

  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return fail("invalid IPC message: no command name");
  IpcRequest request;
  request.command = cmd->get<std::string>();
  if (const auto bytes = message.find("bytes"); bytes != message.end() && *bytes == true) {
    request.bytes_payload = true;
  } else if (const auto args = message.find("args"); args != message.end() && !args->is_null()) {
    request.args = std::move(*args);
  }
  request.repeated = std::move(read->repeated_in_args);
  return request;
}

}  // namespace kesto::app
