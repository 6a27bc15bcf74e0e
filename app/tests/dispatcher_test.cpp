#include "dispatch/dispatcher.hpp"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "dispatch/reply.hpp"
#include "kesto/offline/telemetry/context.hpp"
#include "kesto/offline/telemetry/crash_records.hpp"
#include "runtime/runtime.hpp"
#include "test_host.hpp"

namespace kesto::app {
namespace {

using nlohmann::json;

// Answers collected from any thread, keyed by call number.
class Answers {
 public:
  Reply reply_for(int id, std::string command) {
    return Reply(std::move(command), [this, id](CommandResult result) {
      const std::lock_guard lock(mutex_);
      auto& slot = answers_[id];
      slot.count += 1;
      slot.text = result ? "ok:" + result->dump() : "error:" + result.error();
      changed_.notify_all();
    });
  }
  void wait_for(std::size_t calls) {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(20), [&] { return answers_.size() >= calls; }));
  }
  int count(int id) {
    const std::lock_guard lock(mutex_);
    return answers_[id].count;
  }
  std::string text(int id) {
    const std::lock_guard lock(mutex_);
    return answers_[id].text;
  }
  std::size_t size() {
    const std::lock_guard lock(mutex_);
    return answers_.size();
  }

 private:
  struct Slot {
    int count = 0;
    std::string text;
  };
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<int, Slot> answers_;
};

CommandResult echo_amount(CommandContext&, const CommandArgs& args) {
  auto amount = args.number("amount");
  if (!amount) return fail(amount.error());
  return json(*amount * 2);
}
CommandResult throws_runtime_error(CommandContext&, const CommandArgs&) { throw std::runtime_error("boom"); }
CommandResult throws_int(CommandContext&, const CommandArgs&) { throw 7; }
CommandResult emits_event(CommandContext& context, const CommandArgs&) {
  context.host.emit("kesto:test-event", json{{"db_name", "x"}});
  return json(nullptr);
}
CommandResult thread_of_body(CommandContext&, const CommandArgs&) {
  return json(std::hash<std::thread::id>{}(std::this_thread::get_id()));
}

const CommandSpec kTestCommands[] = {
    {"inline_echo", RunKind::on_event_loop, echo_amount},
    {"task_echo", RunKind::task, echo_amount},
    {"blocking_echo", RunKind::blocking, echo_amount},
    {"task_throws", RunKind::task, throws_runtime_error},
    {"native_pbkdf2_sha256", RunKind::computation, throws_runtime_error},
    {"print_escpos_raw", RunKind::blocking, throws_runtime_error},
    {"print_escpos_tcp", RunKind::blocking, throws_runtime_error},
    {"print_pdf_native", RunKind::blocking, throws_runtime_error},
    {"inline_throws", RunKind::on_event_loop, throws_int},
    {"task_emits", RunKind::task, emits_event},
    {"inline_thread", RunKind::on_event_loop, thread_of_body},
};

const CommandSpec* find_test_command(std::string_view name) noexcept {
  for (const auto& spec : kTestCommands)
    if (spec.name == name) return &spec;
  return nullptr;
}

struct DispatcherTest : testing::Test {
  testing_support::RecordingHost host;
  Runtime runtime{Runtime::Options{4, 2}};
  Dispatcher dispatcher{host, runtime, find_test_command};
  Answers answers;

  Call call(int id, std::string name, json args = json::object()) {
    Call c;
    c.command = std::move(name);
    c.args = std::move(args);
    c.reply = answers.reply_for(id, c.command);
    return c;
  }
};

TEST_F(DispatcherTest, InlineCommandIsAnsweredBeforeDispatchReturns) {
  auto c = call(1, "inline_echo", {{"amount", 21}});
  EXPECT_TRUE(dispatcher.dispatch_command(c));
  EXPECT_EQ(answers.count(1), 1);
  EXPECT_EQ(answers.text(1), "ok:42.0");
}

TEST_F(DispatcherTest, InlineCommandRunsOnTheCallingThread) {
  auto c = call(1, "inline_thread");
  dispatcher.dispatch_command(c);
  EXPECT_EQ(answers.text(1), "ok:" + json(std::hash<std::thread::id>{}(std::this_thread::get_id())).dump());
}

TEST_F(DispatcherTest, ArgumentErrorEndsTheCallWithItsText) {
  auto c = call(1, "task_echo", {{"amount", "12"}});
  EXPECT_TRUE(dispatcher.dispatch_command(c));
  answers.wait_for(1);
  EXPECT_EQ(answers.text(1),
            "error:invalid args `amount` for command `task_echo`: invalid type: string \"12\", expected f64");
}

TEST_F(DispatcherTest, UnknownNameIsNotHandledAndTheCallIsLeftToTheCaller) {
  auto c = call(1, "Task_echo");
  EXPECT_FALSE(dispatcher.dispatch_command(c));
  EXPECT_TRUE(c.reply.pending());
  answer_call(dispatcher, std::move(c));
  EXPECT_EQ(answers.text(1), "error:Command Task_echo not found");
}

TEST_F(DispatcherTest, ThrowingBodiesAreAnsweredWithAnErrorText) {
  // Background jobs that word their own failure, and the rest.
  const std::pair<const char*, const char*> cases[] = {
      {"task_throws", "error:command task_throws failed: boom"},
      {"inline_throws", "error:command inline_throws failed: unknown exception"},
      {"native_pbkdf2_sha256", "error:PBKDF2 background task failed: boom"},
      {"print_escpos_raw", "error:فشلت مهمة الطباعة المباشرة: boom"},
      {"print_escpos_tcp", "error:فشلت مهمة طباعة الشبكة: boom"},
      {"print_pdf_native", "error:فشلت مهمة طباعة PDF الأصلية: boom"},
  };
  int id = 0;
  for (const auto& [command, text] : cases) {
    auto thrown = call(++id, command);
    dispatcher.dispatch_command(thrown);
  }
  answers.wait_for(id);
  id = 0;
  for (const auto& [command, text] : cases) EXPECT_EQ(answers.text(++id), text) << command;
}

TEST_F(DispatcherTest, AThrowingBodyLeavesOneCrashRecordAndItsMessageOnStandardError) {
  const auto folder = std::filesystem::temp_directory_path() / ("kesto-dispatcher-" + std::to_string(::getpid()));
  offline::telemetry::init_telemetry_context(folder, "1.1.38");
  const auto data_dir = offline::telemetry::telemetry_context()->data_dir;
  (void)offline::telemetry::take_crash_records(data_dir);

  testing::internal::CaptureStderr();
  auto thrown = call(1, "task_throws");
  dispatcher.dispatch_command(thrown);
  answers.wait_for(1);
  auto thrown_inline = call(2, "inline_throws");
  dispatcher.dispatch_command(thrown_inline);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answers.text(1), "error:command task_throws failed: boom");
  EXPECT_EQ(answers.text(2), "error:command inline_throws failed: unknown exception");

  const auto records = offline::telemetry::take_crash_records(data_dir);
  ASSERT_EQ(records.size(), 2u);
  std::vector<std::string> messages;
  for (const auto& line : records) {
    const json record = json::parse(line);
    EXPECT_EQ(record["kind"], "native_crash");
    EXPECT_TRUE(record["location"].get<std::string>().starts_with("app/src/dispatch/dispatcher.cpp:")) << line;
    messages.push_back(record["message"]);
  }
  EXPECT_EQ(messages, (std::vector<std::string>{"boom", "unknown panic"}));
  EXPECT_NE(printed.find(": boom\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find(": unknown panic\n"), std::string::npos) << printed;
  std::filesystem::remove_all(folder);
}

TEST_F(DispatcherTest, TaskAndBlockingCommandsAnswerFromThePools) {
  auto task = call(1, "task_echo", {{"amount", 1.25}});
  auto blocking = call(2, "blocking_echo", {{"amount", 2}});
  dispatcher.dispatch_command(task);
  dispatcher.dispatch_command(blocking);
  answers.wait_for(2);
  EXPECT_EQ(answers.text(1), "ok:2.5");
  EXPECT_EQ(answers.text(2), "ok:4.0");
}

TEST_F(DispatcherTest, ThousandConcurrentTasksAreEachAnsweredExactlyOnce) {
  constexpr int kCalls = 1000;
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&, t] {
      for (int i = t; i < kCalls; i += 4) {
        auto c = call(i, "task_echo", {{"amount", i}});
        dispatcher.dispatch_command(c);
      }
    });
  }
  for (auto& caller : callers) caller.join();
  answers.wait_for(kCalls);
  runtime.stop();
  for (int i = 0; i < kCalls; ++i) {
    ASSERT_EQ(answers.count(i), 1) << i;
    ASSERT_EQ(answers.text(i), "ok:" + json(2.0 * i).dump()) << i;
  }
}

TEST_F(DispatcherTest, TaskEventsReachTheHost) {
  auto c = call(1, "task_emits");
  dispatcher.dispatch_command(c);
  answers.wait_for(1);
  const std::lock_guard lock(host.mutex);
  ASSERT_EQ(host.events.size(), 1u);
  EXPECT_EQ(host.events[0].first, "kesto:test-event");
}

TEST(Reply, AnswersOnceAndADroppedReplyAnswersAnError) {
  std::vector<std::string> seen;
  {
    Reply reply("db_open", [&](CommandResult r) { seen.push_back(r ? r->dump() : r.error()); });
    reply.send(json(1));
    reply.send(json(2));
  }
  { Reply dropped("db_query", [&](CommandResult r) { seen.push_back(r ? r->dump() : r.error()); }); }
  { Reply dropped("native_pbkdf2_sha256", [&](CommandResult r) { seen.push_back(r ? r->dump() : r.error()); }); }
  { Reply dropped("print_pdf_native", [&](CommandResult r) { seen.push_back(r ? r->dump() : r.error()); }); }
  {
    Reply first("db_exec", [&](CommandResult r) { seen.push_back(r ? r->dump() : r.error()); });
    Reply second("db_close", [&](CommandResult r) { seen.push_back(r ? r->dump() : r.error()); });
    second = std::move(first);  // the reply it replaces is answered, not lost
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "command db_query ended without an answer",
                                            "PBKDF2 background task failed: the job ended without an answer",
                                            "فشلت مهمة طباعة PDF الأصلية: the job ended without an answer",
                                            "command db_close ended without an answer",
                                            "command db_exec ended without an answer"}));
}

TEST(Runtime, QueuedTasksDroppedAtStopAreAnswered) {
  testing_support::RecordingHost host;
  Answers answers;
  auto runtime = std::make_unique<Runtime>(Runtime::Options{1, 1});
  std::mutex gate;
  std::unique_lock hold(gate);
  // Occupy the only worker so that the next calls stay queued.
  std::atomic<bool> started = false;
  runtime->spawn([&] {
    started = true;
    const std::lock_guard wait(gate);
  });
  while (!started) std::this_thread::yield();
  Dispatcher dispatcher(host, *runtime, find_test_command);
  for (int i = 0; i < 3; ++i) {
    Call c;
    c.command = "task_echo";
    c.args = {{"amount", i}};
    c.reply = answers.reply_for(i, c.command);
    dispatcher.dispatch_command(c);
  }
  runtime->stop();
  hold.unlock();
  runtime.reset();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(answers.count(i), 1);
    EXPECT_EQ(answers.text(i), "error:command task_echo ended without an answer");
  }
}

TEST(Runtime, AfterStopCallsAreAnsweredWithoutWaitingForTheRuntimeToGo) {
  testing_support::RecordingHost host;
  Answers answers;
  Runtime runtime(Runtime::Options{1, 1});
  std::mutex gate;
  std::unique_lock hold(gate);
  std::atomic<bool> started = false;
  runtime.spawn([&] {
    started = true;
    const std::lock_guard wait(gate);
  });
  while (!started) std::this_thread::yield();
  Dispatcher dispatcher(host, runtime, find_test_command);
  auto dispatch = [&](int id, const char* command) {
    Call c;
    c.command = command;
    c.args = {{"amount", id}};
    c.reply = answers.reply_for(id, c.command);
    dispatcher.dispatch_command(c);
  };
  dispatch(0, "task_echo");  // queued when the runtime stops
  runtime.stop();
  hold.unlock();
  dispatch(1, "task_echo");  // queued after the stop
  dispatch(2, "blocking_echo");
  answers.wait_for(3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(answers.count(i), 1) << i;
  EXPECT_EQ(answers.text(0), "error:command task_echo ended without an answer");
  EXPECT_EQ(answers.text(1), "error:command task_echo ended without an answer");
  EXPECT_EQ(answers.text(2), "error:command blocking_echo ended without an answer");
}

TEST(Runtime, AWaitForAJobThatWillNotRunEnds) {
  // Shared with the waiting thread, which is left behind if the wait hangs.
  struct Waiting {
    Runtime runtime{Runtime::Options{1, 1}};
    std::atomic<bool> ran = false;
    std::atomic<bool> returned = false;
  };
  auto waiting = std::make_shared<Waiting>();
  waiting->runtime.run_and_wait([] {});  // the pools are up
  waiting->runtime.stop();
  std::thread([waiting] {
    waiting->runtime.run_and_wait([&] { waiting->ran = true; });
    waiting->returned = true;
  }).detach();
  for (int i = 0; i < 2000 && !waiting->returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(waiting->returned) << "run_and_wait is still waiting after the stop";
  EXPECT_FALSE(waiting->ran);
}

TEST(Runtime, ABoundedWaitEndsWhenItsJobCannotStartInTime) {
  // One worker, kept busy: the job waits in the queue past the limit, and
  // runs later all the same.
  Runtime runtime(Runtime::Options{1, 1});
  std::mutex gate;
  std::unique_lock hold(gate);
  runtime.spawn([&] { const std::lock_guard wait(gate); });
  std::atomic<bool> ran = false;
  EXPECT_FALSE(runtime.run_and_wait([&] { ran = true; }, std::chrono::milliseconds(50)));
  hold.unlock();
  EXPECT_TRUE(runtime.run_and_wait([] {}, std::chrono::seconds(30)));
  EXPECT_TRUE(ran);
}

// Key derivations that fill their pool leave the print jobs' pool free.
TEST(Runtime, ComputationsDoNotHoldUpBlockingJobs) {
  Runtime runtime(Runtime::Options{1, 1, 2});
  std::mutex gate;
  std::unique_lock hold(gate);
  std::atomic<int> computing = 0;
  for (int i = 0; i < 32; ++i) {
    runtime.spawn_computation([&] {
      ++computing;
      const std::lock_guard wait(gate);
    });
  }
  std::promise<void> printed;
  runtime.spawn_blocking([&] { printed.set_value(); });
  printed.get_future().wait();
  EXPECT_LE(computing.load(), 2);  // the rest still queued behind the held ones
  hold.unlock();
}

TEST(Runtime, BlockingPoolDoesNotStarveTasks) {
  Runtime runtime(Runtime::Options{2, 1});
  std::mutex gate;
  std::unique_lock hold(gate);
  runtime.spawn_blocking([&] { const std::lock_guard wait(gate); });
  std::atomic<bool> ran = false;
  runtime.run_and_wait([&] { ran = true; });
  EXPECT_TRUE(ran);
  hold.unlock();
}

// A value the body wrote as JSON text is answered in the bytes a tree of
// the same value would give, with and without the call's id.
TEST(AnswerText, AJsonTextValueIsAnsweredAsTheSameTree) {
  const CommandValue tree = json::parse(R"({"a":[1,2.5,"فاتورة"],"b":{"c":null}})");
  const std::string text = tree.dump();
  for (const json& id : {json(), json(7), json("x\"y")}) {
    EXPECT_EQ(answer_text(json_text_value(text), id), answer_text(tree, id)) << id;
  }
  EXPECT_EQ(answer_text(json_text_value(text), 3), R"({"ok":{"a":[1,2.5,"فاتورة"],"b":{"c":null}},"id":3})");
  EXPECT_EQ(answer_text(fail("refused"), 3), R"({"error":"refused","id":3})");
  // Bytes of any other kind are a value like any other.
  const CommandValue bytes = CommandValue::binary({1, 2});
  EXPECT_EQ(answer_text(bytes), answer_json(bytes).dump());
}

}  // namespace
}  // namespace kesto::app
