/*
 * Starts child processes with posix_spawn and turns their end into one exit code. Spawn builds the
 * argument and environment arrays, start_piped_process adds the pipes, and run_process drives
 * those pipes until the output ends or time runs out. start_process and wait_process are a pair
 * without pipes: the pid from the first goes to the second, which reaps it.
 */
#include "subprocess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

namespace kesto::app::testing_support {
namespace {

// args points into the caller's argv and env into env_text, so both must outlive start().
struct Spawn {
  std::vector<std::string> env_text;
  std::vector<char*> args, env;

  Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment) {
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& [k, v] : environment) env_text.push_back(k + "=" + v);
    // Pointers are taken only once env_text is complete, because a push_back that reallocates
    // would leave earlier ones dangling.
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
  }
  pid_t start(posix_spawn_file_actions_t* actions) {
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], actions, nullptr, args.data(), env.data()) != 0)
      throw std::runtime_error("spawn failed");
    return pid;
  }
};

// A child ended by a signal gives 128 plus its number, as shells do: SIGKILL (9) becomes 137.
int exit_code_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

PipedProcess start_piped_process(const std::vector<std::string>& argv,
                                 const std::map<std::string, std::string>& environment, Captured captured) {
  int in_pipe[2];
  int out_pipe[2];
  // O_CLOEXEC keeps the pipe's original descriptors out of the child; the dup2 copies made below
  // do not inherit the flag.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], captured == Captured::standard_error ? 2 : 1);
  Spawn spawn(argv, environment);
  const pid_t pid = spawn.start(&actions);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop the child's ends: while it held out_pipe[1], reading from_child would
  // never reach end of file.
  close(in_pipe[0]);
  close(out_pipe[1]);
  return {pid, in_pipe[1], out_pipe[0]};
}

ProcessResult run_process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                          const std::string& input, std::chrono::seconds deadline, Captured captured) {
  const auto [pid, to_child, from_child] = start_piped_process(argv, environment, captured);

  // Input is written on its own thread, since a child blocked on a full output pipe would
  // otherwise deadlock with a parent blocked on writing.
  std::thread writer([fd = to_child, &input] {
    // A child that ends before reading its input must not take this test
    // process down with SIGPIPE: the write fails with EPIPE instead.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    std::size_t done = 0;
    while (done < input.size()) {
      const ssize_t n = write(fd, input.data() + done, input.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // Closing the pipe is what gives the child end of file on its input, even when input is empty.
    close(fd);
  });
  ProcessResult result;
  const auto until = std::chrono::steady_clock::now() + deadline;
  bool timed_out = false;
  char buffer[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd fd{from_child, POLLIN, 0};
    // A timeout or an interrupted poll both go back to recompute the time left.
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t n = read(from_child, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.out.append(buffer, static_cast<std::size_t>(n));
  }
  // Killing comes before the join: it closes the child's end of the input pipe, so a blocked
  // writer fails and finishes.
  if (timed_out) kill(pid, SIGKILL);
  close(from_child);
  writer.join();
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_code = timed_out ? -1 : exit_code_of(status);
  return result;
}

pid_t start_process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  Spawn spawn(argv, environment);
  const pid_t pid = spawn.start(&actions);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int wait_process(pid_t pid, std::chrono::seconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  int status = 0;
  while (std::chrono::steady_clock::now() < until) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return exit_code_of(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The second waitpid reaps the killed child, so no zombie stays behind.
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

}  // namespace kesto::app::testing_support
