#pragma once
// One message from the page's bridge: the JSON text
//   {"key": "<invoke key>", "cmd": "<name>", "args": {...}}
// or, for a call whose body was raw bytes, {"key", "cmd", "bytes": true}.
// A message that is not that, that lacks the launch's key, or that repeats
// a member outside "args", is refused before anything is dispatched.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "dispatch/command.hpp"
#include "ipc/invoke_key.hpp"
#include "kesto/core/result.hpp"

namespace kesto::app {

struct IpcRequest {
  std::string command;
  nlohmann::json args = nlohmann::json::object();
  bool bytes_payload = false;
  RepeatedMembers repeated;  // members repeated inside the arguments
};

Result<IpcRequest> parse_ipc_message(std::string_view text, const InvokeKey& key);

inline constexpr std::string_view kRefusedKey = "IPC message refused: missing or invalid invoke key";

}  // namespace kesto::app
