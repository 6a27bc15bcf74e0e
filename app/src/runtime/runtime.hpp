#pragma once
// The async runtime that task commands run on: a worker pool (one thread per
// processor) for everything asynchronous, a separate blocking pool for print
// jobs so that they never starve quick tasks, and a small computation pool
// for key derivation, whose calls may each take a minute: queued behind one
// another there, they delay neither the print jobs nor the tasks. The pools
// start on first use.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include <asio/any_io_executor.hpp>
#include <asio/thread_pool.hpp>

namespace kesto::app {

class Runtime {
 public:
  using Job = std::move_only_function<void()>;

  struct Options {
    unsigned workers = 0;   // 0: one per processor
    unsigned blocking = 0;  // 0: the default below
    unsigned computation = 0;  // 0: the default below
  };

  Runtime();
  explicit Runtime(Options options);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Queue a job; nothing waits for it. A job that is still queued when the
  // runtime stops, or that is queued after that, is destroyed without
  // running, soon and without waiting for the runtime to go away.
  void spawn(Job job);
  void spawn_blocking(Job job);
  void spawn_computation(Job job);

  // Run a job on the worker pool and block the caller until it returns.
  void run_and_wait(Job job);
  // The same, blocking the caller no longer than the limit: false when the
  // job was still queued or running then (it goes on meanwhile).
  bool run_and_wait(Job job, std::chrono::milliseconds limit);

  // The worker pool's executor (timers, strands).
  asio::any_io_executor executor();

  // Stop the pools: queued jobs are dropped, running ones finish.
  // Callable from any thread, a job of the runtime's own included.
  void stop();

  static constexpr unsigned kDefaultBlockingThreads = 8;
  static constexpr unsigned kDefaultComputationThreads = 2;

 private:
  void start();

  Options options_;
  std::atomic<bool> stopped_ = false;
  std::once_flag started_;
  std::unique_ptr<asio::thread_pool> workers_;
  std::unique_ptr<asio::thread_pool> blocking_;
  std::unique_ptr<asio::thread_pool> computation_;
};

}  // namespace kesto::app
