/*
 * Turns the text of one message into a request, checking the JSON, then the key, then repeated
 * members, then the command. A sender without the key thus learns nothing about the later checks.
 */
#include "ipc/ipc_message.hpp"

#include "ipc/request_json.hpp"

namespace kesto::app {

Result<IpcRequest> parse_ipc_message(std::string_view text, const InvokeKey& key) {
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
  // Only the JSON value true counts, not 1 or "true"; any "args" beside it are then ignored.
  if (const auto bytes = message.find("bytes"); bytes != message.end() && *bytes == true) {
    // The arguments stay the default empty object, as they do when "args" is absent or null.
    request.bytes_payload = true;
  } else if (const auto args = message.find("args"); args != message.end() && !args->is_null()) {
    request.args = std::move(*args);
  }
  request.repeated = std::move(read->repeated_in_args);
  return request;
}

}  // namespace kesto::app
