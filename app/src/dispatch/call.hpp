#pragma once
// One invocation from the page (or the headless driver): the command name,
// its JSON arguments and the reply that answers it.

#include <string>

#include <nlohmann/json.hpp>

#include "dispatch/command.hpp"
#include "dispatch/reply.hpp"

namespace kesto::app {

struct Call {
  std::string command;
  nlohmann::json args = nlohmann::json::object();
  // The call carried raw bytes instead of a JSON object.
  bool bytes_payload = false;
  Reply reply;
  // Members repeated inside the arguments, refused when read.
  RepeatedMembers repeated;
};

}  // namespace kesto::app
