#include "dispatch/dispatcher.hpp"

#include <exception>
#include <thread>
#include <utility>

#include "dispatch/reply.hpp"
#include "kesto/offline/telemetry/crash_hook.hpp"
#include "runtime/runtime.hpp"

namespace kesto::app {
namespace {

// Runs the body and answers the call with its result. A body that throws is
// answered with a failure text instead of taking the thread down, and the
// crash hook records it.
void run_body(const CommandSpec& spec, CommandContext context, Call& call) {
  CommandResult result;
  try {
    const CommandArgs args(call.command, call.args, call.bytes_payload, &call.repeated);
    result = spec.body(context, args);
  } catch (const std::exception& error) {
    offline::telemetry::report_escaped_exception(std::current_exception());
    result = fail(failed_answer(spec.name, error.what()));
  } catch (...) {
    offline::telemetry::report_escaped_exception(std::current_exception());
    result = fail(failed_answer(spec.name, "unknown exception"));
  }
  call.reply.send(std::move(result));
}

}  // namespace

Dispatcher::Dispatcher(offline::Host& host, Runtime& runtime, Lookup lookup)
    : context_{host, runtime}, lookup_(lookup) {}

bool Dispatcher::dispatch_command(Call& call) {
  const CommandSpec* spec = lookup_(call.command);
  if (spec == nullptr) return false;
  switch (spec->kind) {
    case RunKind::on_event_loop:
      run_body(*spec, context_, call);
      break;
    case RunKind::task:
      context_.runtime.spawn([spec, context = context_, task = std::move(call)]() mutable {
        run_body(*spec, context, task);
      });
      break;
    case RunKind::own_thread:
      // Neither the worker pool nor the blocking pool waits behind a run
      // that lasts minutes; the exit step stops the runs.
      std::thread([spec, context = context_, task = std::move(call)]() mutable {
        run_body(*spec, context, task);
      }).detach();
      break;
    case RunKind::blocking:
      context_.runtime.spawn_blocking([spec, context = context_, task = std::move(call)]() mutable {
        run_body(*spec, context, task);
      });
      break;
    case RunKind::computation:
      context_.runtime.spawn_computation([spec, context = context_, task = std::move(call)]() mutable {
        run_body(*spec, context, task);
      });
      break;
  }
  return true;
}

std::string command_not_found(std::string_view name) {
  std::string text = "Command ";
  text.append(name).append(" not found");
  return text;
}

void answer_call(Dispatcher& dispatcher, Call call) {
  if (!dispatcher.dispatch_command(call)) call.reply.send(fail(command_not_found(call.command)));
}

}  // namespace kesto::app
