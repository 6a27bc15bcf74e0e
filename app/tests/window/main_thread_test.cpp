// Work handed to the main thread from another thread runs there, also while
// the main thread is not iterating its loop (the exit steps block it so).

#include <glib.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/main_thread.hpp"

namespace kesto::app {
namespace {

enum class Ran { not_yet, on_main, elsewhere };

TEST(MainThread, JobsFromAWorkerWaitForTheMainLoop) {
  const auto main_id = std::this_thread::get_id();
  std::atomic<Ran> ran = Ran::not_yet;
  std::thread worker([&] {
    run_on_main_thread([&] { ran = std::this_thread::get_id() == main_id ? Ran::on_main : Ran::elsewhere; });
  });
  worker.join();
  EXPECT_EQ(ran, Ran::not_yet) << "ran before the main loop took it";
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(ran, Ran::on_main);
}

TEST(MainThread, JobsOnTheMainThreadRunAtOnce) {
  bool ran = false;
  run_on_main_thread([&] { ran = true; });
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace kesto::app
