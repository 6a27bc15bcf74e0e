#pragma once
// A running kesto-invoke that a test talks to one call at a time (or
// several at once, by id), reading each answer as it comes.

#include <map>
#include <string>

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

  // Ends the input, lets the program run its exit steps and answers its
  // exit code.
  int finish();

 private:
  nlohmann::json read_line();

  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  int next_id_ = 1;
  std::string buffer_;
  std::map<int, nlohmann::json> answers_;
};

}  // namespace kesto::app::testing_support
