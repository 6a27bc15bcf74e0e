#pragma once
// The pending answer of one call. It answers exactly once: the first send()
// wins, later ones do nothing, and a reply destroyed without an answer (a
// task dropped by the runtime, a body that lost it) answers with an error
// text, so the page is never left waiting and never sees a silent success.

#include <functional>
#include <string>

#include "dispatch/command.hpp"

namespace kesto::app {

class Reply {
 public:
  using Answer = std::move_only_function<void(CommandResult)>;

  Reply() = default;
  Reply(std::string command, Answer answer);
  Reply(Reply&& other) noexcept;
  Reply& operator=(Reply&& other) noexcept;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply();

  void send(CommandResult result);
  bool pending() const { return static_cast<bool>(answer_); }

 private:
  std::string command_;
  Answer answer_;
};

// The answer as the page and the headless driver read it:
// {"ok": value} or {"error": text}.
CommandValue answer_json(const CommandResult& result);

// The answer's text: answer_json's with the call's "id" after it when the
// id is not null, invalid UTF-8 replaced; a value written as JSON text is
// answered as it was written.
std::string answer_text(const CommandResult& result, const nlohmann::json& id = nullptr);

// The text of a call whose body failed outright (it threw): "command NAME
// failed: CAUSE"; PBKDF2's background job and the print jobs word it their
// own way ("PBKDF2 background task failed: CAUSE", "فشلت مهمة الطباعة
// المباشرة: CAUSE", ...).
std::string failed_answer(std::string_view command, std::string_view cause);

// "command NAME ended without an answer" (for PBKDF2 and the print jobs,
// their failure text).
std::string dropped_answer(std::string_view command);

}  // namespace kesto::app
