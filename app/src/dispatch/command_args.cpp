#include <limits>

#include "dispatch/command.hpp"
#include "dispatch/json_mismatch.hpp"
#include "kesto/core/json_depth.hpp"

namespace kesto::app {
namespace {

using nlohmann::json;

// Each converter answers the value or the cause of the mismatch.
Result<std::string> to_string(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  return fail(invalid_type(v, "a string"));
}

Result<double> to_number(const json& v) {
  if (v.is_number()) return v.get<double>();
  return fail(invalid_type(v, "f64"));
}

Result<bool> to_boolean(const json& v) {
  if (v.is_boolean()) return v.get<bool>();
  return fail(invalid_type(v, "a boolean"));
}

template <class T>
constexpr std::string_view unsigned_name() {
  if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
  if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
  if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  return "u64";
}

// Integers only: a fraction is the wrong kind of value, a negative or too
// large integer the right kind out of range.
template <class T>
Result<T> to_unsigned(const json& v) {
  constexpr auto name = unsigned_name<T>();
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n <= std::numeric_limits<T>::max()) return static_cast<T>(n);
    return fail(invalid_value(v, name));
  }
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    if (n >= 0 && static_cast<std::uint64_t>(n) <= std::numeric_limits<T>::max()) return static_cast<T>(n);
    return fail(invalid_value(v, name));
  }
  return fail(invalid_type(v, name));
}

Result<std::vector<std::uint8_t>> to_bytes(const json& v) {
  if (!v.is_array()) return fail(invalid_type(v, "a sequence"));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(v.size());
  for (const auto& element : v) {
    auto byte = to_unsigned<std::uint8_t>(element);
    if (!byte) return fail(std::move(byte.error()));
    bytes.push_back(*byte);
  }
  return bytes;
}

Result<json> to_value(const json& v) { return v; }

}  // namespace

CommandArgs::CommandArgs(std::string_view command, const nlohmann::json& payload, bool bytes_payload,
                         const RepeatedMembers* repeated)
    : command_(command), payload_(payload), bytes_payload_(bytes_payload), repeated_(repeated) {}

std::string CommandArgs::invalid(std::string_view key, std::string_view cause) const {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command_).append("`: ").append(cause);
  return text;
}

std::optional<std::string_view> CommandArgs::repeated_member(std::string_view key) const {
  if (repeated_ == nullptr) return std::nullopt;
  const auto repeat = repeated_->find(key);
  if (repeat == repeated_->end()) return std::nullopt;
  return repeat->second;
}

Result<const nlohmann::json*> CommandArgs::find(std::string_view key) const {
  if (bytes_payload_) {
    std::string cause = "command ";
    cause.append(command_).append(" expected a value for key ").append(key).append(
        " but the IPC call used a bytes payload");
    return fail(invalid(key, cause));
  }
  if (repeated_ != nullptr) {
    if (const auto repeat = repeated_->find(key); repeat != repeated_->end()) {
      return fail(invalid(key, "duplicate field `" + repeat->second + "`"));
    }
  }
  if (!payload_.is_object()) return nullptr;
  const auto it = payload_.find(key);
  if (it == payload_.end()) return nullptr;
  // Copying or writing a deeper value would recurse past the stack.
  if (core::json_deeper_than(*it)) return fail(invalid(key, core::json_too_deep_text()));
  return &*it;
}

template <class T, class Convert>
Result<T> CommandArgs::required(std::string_view key, Convert convert) const {
  auto found = find(key);
  if (!found) return fail(std::move(found.error()));
  if (*found == nullptr) {
    std::string cause = "command ";
    cause.append(command_).append(" missing required key ").append(key);
    return fail(invalid(key, cause));
  }
  auto value = convert(**found);
  if (!value) return fail(invalid(key, value.error()));
  return std::move(*value);
}

template <class T, class Convert>
Result<std::optional<T>> CommandArgs::optional(std::string_view key, Convert convert) const {
  auto found = find(key);
  if (!found) return fail(std::move(found.error()));
  if (*found == nullptr || (*found)->is_null()) return std::optional<T>{};
  auto value = convert(**found);
  if (!value) return fail(invalid(key, value.error()));
  return std::optional<T>(std::move(*value));
}

Result<std::string> CommandArgs::string(std::string_view key) const { return required<std::string>(key, to_string); }
Result<std::optional<std::string>> CommandArgs::optional_string(std::string_view key) const {
  return optional<std::string>(key, to_string);
}
Result<double> CommandArgs::number(std::string_view key) const { return required<double>(key, to_number); }
Result<std::optional<double>> CommandArgs::optional_number(std::string_view key) const {
  return optional<double>(key, to_number);
}
Result<std::uint16_t> CommandArgs::u16(std::string_view key) const {
  return required<std::uint16_t>(key, to_unsigned<std::uint16_t>);
}
Result<std::uint32_t> CommandArgs::u32(std::string_view key) const {
  return required<std::uint32_t>(key, to_unsigned<std::uint32_t>);
}
Result<std::optional<std::uint32_t>> CommandArgs::optional_u32(std::string_view key) const {
  return optional<std::uint32_t>(key, to_unsigned<std::uint32_t>);
}
Result<std::uint64_t> CommandArgs::unsigned_integer(std::string_view key) const {
  return required<std::uint64_t>(key, to_unsigned<std::uint64_t>);
}
Result<std::optional<std::uint64_t>> CommandArgs::optional_unsigned_integer(std::string_view key) const {
  return optional<std::uint64_t>(key, to_unsigned<std::uint64_t>);
}
Result<bool> CommandArgs::boolean(std::string_view key) const { return required<bool>(key, to_boolean); }
Result<std::optional<bool>> CommandArgs::optional_boolean(std::string_view key) const {
  return optional<bool>(key, to_boolean);
}
Result<std::vector<std::uint8_t>> CommandArgs::bytes(std::string_view key) const {
  return required<std::vector<std::uint8_t>>(key, to_bytes);
}
Result<nlohmann::json> CommandArgs::value(std::string_view key) const {
  return required<nlohmann::json>(key, to_value);
}
Result<std::optional<nlohmann::json>> CommandArgs::optional_value(std::string_view key) const {
  return optional<nlohmann::json>(key, to_value);
}

}  // namespace kesto::app
