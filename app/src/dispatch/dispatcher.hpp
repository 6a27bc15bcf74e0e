#pragma once
// Hands each call to its command body: inline on the calling (event-loop)
// thread, or spawned on the runtime. Every handled call is answered exactly
// once, also when the body throws or its task is dropped.

#include <string>
#include <string_view>

#include "dispatch/call.hpp"
#include "dispatch/command.hpp"
#include "dispatch/command_table.hpp"

namespace kesto::app {

class Dispatcher {
 public:
  // The lookup is the command table; tests may give their own.
  using Lookup = const CommandSpec* (*)(std::string_view name) noexcept;

  Dispatcher(offline::Host& host, Runtime& runtime, Lookup lookup = find_command);

  // True when the name is one of the commands: the call's reply has been
  // taken and is (inline) or will be (task) answered. False for any other
  // name: nothing is read and the call is left to the caller.
  bool dispatch_command(Call& call);

 private:
  CommandContext context_;
  Lookup lookup_;
};

// "Command NAME not found"
std::string command_not_found(std::string_view name);

// A call of the page's command set: dispatched, or answered as not found.
void answer_call(Dispatcher& dispatcher, Call call);

}  // namespace kesto::app
