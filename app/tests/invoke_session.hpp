#pragma once
// A running kesto-invoke that a test talks to one call at a time (or
// several at once, by id), reading each answer as it comes.

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/types.h>

namespace kesto::app::testing_support {

class InvokeSession {
 public:
  explicit InvokeSession(const std::map<std::string, std::string>& environment);
  InvokeSession(const InvokeSession&) = delete;
  InvokeSession& operator=(const InvokeSession&) = delete;
  ~InvokeSession();

  // Sends a call and answers its id without waiting.
  int send(const std::string& command, const nlohmann::json& args);
  // Waits for the answer line of `id`: {"ok": ...} or {"error": ...}.
  nlohmann::json answer(int id);
  // send + answer.
  nlohmann::json call(const std::string& command, const nlohmann::json& args);
  // The "ok" or "error" member of a call's answer as kesto-invoke wrote it
  // ({"ok":...} without the id), member order and all.
  std::string call_text(const std::string& command, const nlohmann::json& args);

  // The event lines ({"event": name, "payload": value}) read so far, in
  // the order they came.
  const std::vector<nlohmann::json>& events() const { return events_; }

  // Ends the input, lets the program run its exit steps and answers its
  // exit code.
  int finish();
  // Sends the signal and waits for the program to end (at most 10 s, then
  // SIGKILL); answers its exit code (128 + the signal when it died of one).
  int kill(int signal);

 private:
  std::string read_line();
  std::string answer_line(int id);

  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  int next_id_ = 1;
  std::string buffer_;
  std::map<int, std::string> answers_;  // answer lines by id
  std::vector<nlohmann::json> events_;
};

}  // namespace kesto::app::testing_support
