#include "dispatch/reply.hpp"

#include <utility>

namespace kesto::app {

namespace {
constexpr std::string_view kPbkdf2Command = "native_pbkdf2_sha256";
}  // namespace

std::string failed_answer(std::string_view command, std::string_view cause) {
  std::string text;
  if (command == kPbkdf2Command) {
    text = "PBKDF2 background task failed: ";
  } else {
    text.append("command ").append(command).append(" failed: ");
  }
  return text.append(cause);
}

std::string dropped_answer(std::string_view command) {
  if (command == kPbkdf2Command) return failed_answer(command, "the job ended without an answer");
  std::string text = "command ";
  text.append(command).append(" ended without an answer");
  return text;
}

CommandValue answer_json(const CommandResult& result) {
  if (result) return CommandValue{{"ok", *result}};
  return CommandValue{{"error", result.error()}};
}

Reply::Reply(std::string command, Answer answer) : command_(std::move(command)), answer_(std::move(answer)) {}

Reply::Reply(Reply&& other) noexcept
    : command_(std::move(other.command_)), answer_(std::exchange(other.answer_, nullptr)) {}

Reply& Reply::operator=(Reply&& other) noexcept {
  if (this != &other) {
    if (pending()) send(fail(dropped_answer(command_)));
    command_ = std::move(other.command_);
    answer_ = std::exchange(other.answer_, nullptr);
  }
  return *this;
}

Reply::~Reply() {
  if (pending()) send(fail(dropped_answer(command_)));
}

void Reply::send(CommandResult result) {
  if (!answer_) return;
  // Taken out first so that an answer function that throws still counts
  // as the one answer.
  Answer answer = std::exchange(answer_, nullptr);
  try {
    answer(std::move(result));
  } catch (...) {
  }
}

}  // namespace kesto::app
