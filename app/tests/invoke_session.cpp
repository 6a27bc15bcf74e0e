#include "invoke_session.hpp"

#include <cerrno>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kesto::app::testing_support {

InvokeSession::InvokeSession(const std::map<std::string, std::string>& environment) {
  int in_pipe[2];
  int out_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  std::string program = KESTO_INVOKE_PATH;
  char* argv[] = {program.data(), nullptr};
  std::vector<std::string> env_text;
  for (const auto& [key, value] : environment) env_text.push_back(key + "=" + value);
  std::vector<char*> env;
  for (auto& entry : env_text) env.push_back(entry.data());
  env.push_back(nullptr);
  const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  close(out_pipe[1]);
  to_child_ = in_pipe[1];
  from_child_ = out_pipe[0];
  if (spawned != 0) throw std::runtime_error("spawn failed");
}

InvokeSession::~InvokeSession() {
  if (pid_ > 0) finish();
}

int InvokeSession::send(const std::string& command, const nlohmann::json& args) {
  const int id = next_id_++;
  const std::string line = nlohmann::json{{"cmd", command}, {"args", args}, {"id", id}}.dump() + "\n";
  std::size_t done = 0;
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
    const auto parsed = nlohmann::json::parse(line);
    if (!parsed.contains("id")) continue;  // an event
    answers_[parsed["id"].get<int>()] = std::move(line);
  }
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
  while (read(from_child_, chunk, sizeof chunk) > 0) {
  }
  close(from_child_);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace kesto::app::testing_support
