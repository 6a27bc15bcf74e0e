/*
 * Runs a child process and talks to it over two pipes, one JSON object per line each way. Each
 * request gets the next id, and lines read back are kept as answers by id, or as events when they
 * have none, so answers can be collected in a different order from the calls. finish() and kill()
 * close both pipes, wait for the child and set pid_ to -1, after which either one returns -1 and
 * the destructor does nothing.
 */
#include "invoke_session.hpp"

#include "subprocess.hpp"

#include <cerrno>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kesto::app::testing_support {

InvokeSession::InvokeSession(const std::map<std::string, std::string>& environment) {
  const PipedProcess process = start_piped_process({KESTO_INVOKE_PATH}, environment);
  pid_ = process.pid;
  to_child_ = process.to_child;
  from_child_ = process.from_child;
}

InvokeSession::~InvokeSession() {
  if (pid_ > 0) finish();
}

int InvokeSession::send(const std::string& command, const nlohmann::json& args) {
  const int id = next_id_++;
  const std::string line = nlohmann::json{{"cmd", command}, {"args", args}, {"id", id}}.dump() + "\n";
  std::size_t done = 0;
  // A pipe may take only part of a long line, so done advances by what write() accepted, and EINTR
  // retries from the same offset.
  while (done < line.size()) {
    const ssize_t n = write(to_child_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("kesto-invoke closed its input");
    done += static_cast<std::size_t>(n);
  }
  return id;
}

std::string InvokeSession::read_line() {
  for (;;) {
    const auto newline = buffer_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffer_.substr(0, newline);
      // Bytes after the newline stay in buffer_ for the next call, since one read() can bring
      // several lines or end midway.
      buffer_.erase(0, newline + 1);
      return line;
    }
    char chunk[65536];
    const ssize_t n = read(from_child_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("kesto-invoke ended before answering");
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

std::string InvokeSession::answer_line(int id) {
  while (!answers_.contains(id)) {
    std::string line = read_line();
    auto parsed = nlohmann::json::parse(line);
    if (!parsed.contains("id")) {
      events_.push_back(std::move(parsed));
      continue;
    }
    answers_[parsed["id"].get<int>()] = std::move(line);
  }
  // extract() removes the stored line, so an id can be collected only once.
  return answers_.extract(id).mapped();
}

nlohmann::json InvokeSession::answer(int id) {
  auto line = nlohmann::json::parse(answer_line(id));
  line.erase("id");
  return line;
}

nlohmann::json InvokeSession::call(const std::string& command, const nlohmann::json& args) {
  return answer(send(command, args));
}

std::string InvokeSession::call_text(const std::string& command, const nlohmann::json& args) {
  auto line = nlohmann::ordered_json::parse(answer_line(send(command, args)));
  line.erase("id");
  return line.dump();
}

int InvokeSession::finish() {
  if (pid_ <= 0) return -1;
  close(to_child_);
  char chunk[4096];
  // Drains the output before waitpid(): a child blocked on a full pipe would not get to its exit.
  while (read(from_child_, chunk, sizeof chunk) > 0) {
  }
  close(from_child_);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int InvokeSession::kill(int signal) {
  if (pid_ <= 0) return -1;
  ::kill(pid_, signal);
  const int code = wait_process(pid_, std::chrono::seconds(10));
  close(to_child_);
  close(from_child_);
  pid_ = -1;
  return code;
}

}  // namespace kesto::app::testing_support
