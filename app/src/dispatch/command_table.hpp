#pragma once
// The 39 commands: name, where the body runs, and the body.

#include <span>
#include <string_view>

#include "dispatch/command.hpp"

namespace kesto::app {

enum class RunKind {
  on_event_loop,  // short, bounded work, answered before dispatch returns
  task,           // the runtime's worker pool
  blocking,       // the runtime's blocking pool (print jobs)
  computation,    // the runtime's computation pool (PBKDF2: long, and bounded to a few threads)
  own_thread,     // a thread of its own: sync runs block for minutes
};

struct CommandSpec {
  std::string_view name;
  RunKind kind;
  CommandBody body;
};

std::span<const CommandSpec> command_table();

// Exact, case-sensitive match; nullptr for a name that is not a command.
// Allocates nothing.
const CommandSpec* find_command(std::string_view name) noexcept;

}  // namespace kesto::app
