#include "dispatch/reply.hpp"

#include <utility>

namespace kesto::app {

namespace {

// Background jobs that word their own failure: the command and the text
// that comes before the cause.
struct JobFailureText {
  std::string_view command;
  std::string_view prefix;
};
constexpr JobFailureText kJobFailureTexts[] = {
    {"native_pbkdf2_sha256", "PBKDF2 background task failed: "},
    {"print_escpos_raw", "فشلت مهمة الطباعة المباشرة: "},
    {"print_escpos_tcp", "فشلت مهمة طباعة الشبكة: "},
    {"print_pdf_native", "فشلت مهمة طباعة PDF الأصلية: "},
};

const JobFailureText* job_failure_text(std::string_view command) {
  for (const auto& entry : kJobFailureTexts) {
    if (entry.command == command) return &entry;
  }
  return nullptr;
}

}  // namespace

std::string failed_answer(std::string_view command, std::string_view cause) {
  std::string text;
  if (const auto* job = job_failure_text(command)) {
    text = job->prefix;
  } else {
    text.append("command ").append(command).append(" failed: ");
  }
  return text.append(cause);
}

std::string dropped_answer(std::string_view command) {
  if (job_failure_text(command)) return failed_answer(command, "the job ended without an answer");
  std::string text = "command ";
  text.append(command).append(" ended without an answer");
  return text;
}

CommandValue json_text_value(std::string_view text) {
  return CommandValue::binary(std::vector<std::uint8_t>(text.begin(), text.end()), kJsonTextSubtype);
}

CommandValue answer_json(const CommandResult& result) {
  if (result) return CommandValue{{"ok", *result}};
  return CommandValue{{"error", result.error()}};
}

std::string answer_text(const CommandResult& result, const nlohmann::json& id) {
  constexpr auto replace = nlohmann::json::error_handler_t::replace;
  if (result && result->is_binary() && result->get_binary().has_subtype() &&
      result->get_binary().subtype() == kJsonTextSubtype) {
    const auto& bytes = result->get_binary();
    const std::string tail = id.is_null() ? "}" : ",\"id\":" + id.dump(-1, ' ', false, replace) + "}";
    std::string text;
    text.reserve(bytes.size() + tail.size() + 6);
    text.append("{\"ok\":").append(reinterpret_cast<const char*>(bytes.data()), bytes.size()).append(tail);
    return text;
  }
  CommandValue answer = answer_json(result);
  if (!id.is_null()) answer["id"] = id;
  return answer.dump(-1, ' ', false, replace);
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
