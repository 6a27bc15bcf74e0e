// kesto-invoke: the command set without a window, for tests and benchmarks.
// Reads one JSON call per line on standard input,
//   {"cmd": "native_tafqeet", "args": {"amount": 5}, "id": 1}
// and writes one answer line per call, {"ok": value} or {"error": "text"}
// (with the call's "id" when it had one), in the order the answers arrive.
// A call may carry "bytes": [..] instead of "args" to stand for a raw bytes
// body. Events are written as {"event": name, "payload": value}. At the end
// of the input it waits for every answer, then runs the exit steps.
// The folders follow the XDG variables, so tests point them where they like.
// It takes no arguments: --help (or -h) prints this usage, anything else is
// refused before a folder is made.

#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "config/app_identity.hpp"
#include "dispatch/reply.hpp"
#include "folders/private_folders.hpp"
#include "folders/xdg_resolver.hpp"
#include "ipc/request_json.hpp"
#include "kesto/core/json_depth.hpp"
#include "lifecycle/app_services.hpp"

namespace {

using nlohmann::json;

class Output {
 public:
  void line(const kesto::app::CommandValue& value) { text(value.dump(-1, ' ', false, json::error_handler_t::replace)); }
  void text(const std::string& text) {
    const std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

// Counts calls still waiting for their answer.
class Outstanding {
 public:
  void add() {
    const std::lock_guard lock(mutex_);
    ++count_;
  }
  void done() {
    const std::lock_guard lock(mutex_);
    if (--count_ == 0) idle_.notify_all();
  }
  void wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  long count_ = 0;
};

constexpr const char* kUsage =
    "usage: kesto-invoke < CALLS\n"
    "Reads one JSON call per line, {\"cmd\": name, \"args\": {...}, \"id\": n}, and writes one\n"
    "answer line per call, {\"ok\": value} or {\"error\": text}. The folders follow the XDG variables.\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace kesto::app;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  if (argc > 1) {
    const std::string_view arg = argv[1];
    std::fprintf(stderr, "kesto-invoke: %s %s\n%s", arg.starts_with('-') ? "unknown option" : "takes no arguments, not", argv[1],
                 kUsage);
    return 2;
  }
  Output output;
  Outstanding outstanding;

  const PathResolver resolver = xdg_path_resolver(std::string(kAppIdentifier));
  if (auto made = make_app_folders_private(resolver); !made) {
    std::fprintf(stderr, "kesto-invoke: %s\n", made.error().c_str());
    return 1;
  }
  AppServices app(
      resolver,
      [&output](std::string_view event, const json& payload) {
        output.line(json{{"event", event}, {"payload", payload}});
      },
      subsystem_steps());
  app.setup_app();

  std::string text;
  while (std::getline(std::cin, text)) {
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto read = read_request_json(text);
    if (!read && read.error() == kesto::core::json_too_deep_text()) {
      output.text(answer_text(kesto::fail("invalid request line: " + read.error()), json()));
      continue;
    }
    const json request = read ? std::move(read->value) : json();
    const json id = request.is_object() ? request.value("id", json()) : json();
    if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
      output.text(answer_text(kesto::fail("invalid request line: expected {\"cmd\": name, \"args\": {...}}"), id));
      continue;
    }
    if (read->repeated_outside) {
      output.text(answer_text(kesto::fail("invalid request line: duplicate member `" + *read->repeated_outside + "`"), id));
      continue;
    }
    Call call;
    call.command = request["cmd"].get<std::string>();
    if (request.contains("bytes")) {
      call.bytes_payload = true;
    } else if (request.contains("args")) {
      call.args = request["args"];
    }
    call.repeated = std::move(read->repeated_in_args);
    outstanding.add();
    call.reply = Reply(call.command, [&output, &outstanding, id](CommandResult result) {
      output.text(answer_text(result, id));
      outstanding.done();
    });
    answer_call(app.dispatcher(), std::move(call));
  }

  outstanding.wait_idle();
  app.handle_app_exit_events(RunEvent::exit_requested);
  app.handle_app_exit_events(RunEvent::exit);
  return 0;
}
