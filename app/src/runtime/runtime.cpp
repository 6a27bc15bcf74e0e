#include "runtime/runtime.hpp"

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include <asio/post.hpp>

#include "kesto/offline/telemetry/crash_hook.hpp"

namespace kesto::app {
namespace {

// asio copies nothing it is given, but wants the handler type to name its
// own call operator; a small wrapper keeps move-only jobs movable. Once the
// runtime has stopped, a job is destroyed unrun (with the handler), which
// answers a call it carries. A job that throws is handed to the crash hook
// rather than ending its pool thread.
struct JobHandler {
  std::shared_ptr<Runtime::Job> job;
  const std::atomic<bool>* stopped;
  void operator()() const {
    if (stopped->load(std::memory_order_acquire)) return;
    offline::telemetry::prepare_thread_for_crash_hook();
    try {
      (*job)();
    } catch (...) {
      offline::telemetry::report_escaped_exception(std::current_exception());
    }
  }
};

JobHandler handler(Runtime::Job job, const std::atomic<bool>& stopped) {
  return JobHandler{std::make_shared<Runtime::Job>(std::move(job)), &stopped};
}

}  // namespace

Runtime::Runtime() : Runtime(Options{}) {}

Runtime::Runtime(Options options) : options_(options) {}

Runtime::~Runtime() {
  stop();
  // The pools drop what is still queued, then their threads end.
  if (workers_) workers_->join();
  if (blocking_) blocking_->join();
  if (computation_) computation_->join();
}

void Runtime::start() {
  std::call_once(started_, [this] {
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    workers_ = std::make_unique<asio::thread_pool>(options_.workers ? options_.workers : processors);
    blocking_ = std::make_unique<asio::thread_pool>(options_.blocking ? options_.blocking : kDefaultBlockingThreads);
    computation_ = std::make_unique<asio::thread_pool>(options_.computation ? options_.computation
                                                                            : kDefaultComputationThreads);
  });
}

void Runtime::spawn(Job job) {
  start();
  asio::post(*workers_, handler(std::move(job), stopped_));
}

void Runtime::spawn_blocking(Job job) {
  start();
  asio::post(*blocking_, handler(std::move(job), stopped_));
}

void Runtime::spawn_computation(Job job) {
  start();
  asio::post(*computation_, handler(std::move(job), stopped_));
}

namespace {

// The promise travels with the job: a job dropped by a stopped pool breaks
// it, which ends the wait as well.
std::future<void> spawn_with_promise(Runtime& runtime, Runtime::Job job) {
  std::promise<void> done;
  auto finished = done.get_future();
  runtime.spawn([job = std::move(job), done = std::move(done)]() mutable {
    try {
      job();
    } catch (...) {
      offline::telemetry::report_escaped_exception(std::current_exception());
    }
    done.set_value();
  });
  return finished;
}

}  // namespace

void Runtime::run_and_wait(Job job) { spawn_with_promise(*this, std::move(job)).wait(); }

bool Runtime::run_and_wait(Job job, std::chrono::milliseconds limit) {
  return spawn_with_promise(*this, std::move(job)).wait_for(limit) == std::future_status::ready;
}

asio::any_io_executor Runtime::executor() {
  start();
  return workers_->get_executor();
}

void Runtime::stop() { stopped_.store(true, std::memory_order_release); }

}  // namespace kesto::app
