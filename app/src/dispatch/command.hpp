#pragma once
// The contract between the dispatcher and the command bodies. Each command
// body reads its arguments through CommandArgs (which produces the shell's
// exact error texts), does its work and returns a JSON value or an error text.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kesto/core/result.hpp"
#include "kesto/offline/host.hpp"

namespace kesto::app {

class Runtime;

// Argument name -> a member repeated inside it, as the call's JSON text had
// it (the parsed value keeps only the last of the repeats).
using RepeatedMembers = std::map<std::string, std::string, std::less<>>;

// Reads the arguments of one call. Every failure is the text
// "invalid args `KEY` for command `NAME`: CAUSE". An optional key that is
// absent or JSON null reads as std::nullopt. An argument in which a member
// was repeated is refused with "duplicate field `MEMBER`".
class CommandArgs {
 public:
  // `payload` is the call's JSON object; a call made with a raw bytes body
  // is represented by `bytes_payload` set to true.
  CommandArgs(std::string_view command, const nlohmann::json& payload, bool bytes_payload = false,
              const RepeatedMembers* repeated = nullptr);

  std::string_view command() const { return command_; }

  Result<std::string> string(std::string_view key) const;
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  Result<double> number(std::string_view key) const;
  Result<std::optional<double>> optional_number(std::string_view key) const;
  Result<std::uint16_t> u16(std::string_view key) const;
  Result<std::uint32_t> u32(std::string_view key) const;
  Result<std::optional<std::uint32_t>> optional_u32(std::string_view key) const;
  Result<std::uint64_t> unsigned_integer(std::string_view key) const;
  Result<std::optional<std::uint64_t>> optional_unsigned_integer(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<std::optional<bool>> optional_boolean(std::string_view key) const;
  Result<std::vector<std::uint8_t>> bytes(std::string_view key) const;
  // The raw JSON value of a key (records and arrays); the caller converts it
  // and reports a mismatch with invalid(key, cause).
  Result<nlohmann::json> value(std::string_view key) const;
  Result<std::optional<nlohmann::json>> optional_value(std::string_view key) const;

  // "invalid args `KEY` for command `NAME`: CAUSE"
  std::string invalid(std::string_view key, std::string_view cause) const;

  // The member repeated inside the argument `key`, when the call repeated one
  // (records whose fields have other names say which field it was).
  std::optional<std::string_view> repeated_member(std::string_view key) const;

 private:
  // The key's value, nullptr when absent; an error for a bytes payload.
  Result<const nlohmann::json*> find(std::string_view key) const;
  template <class T, class Convert>
  Result<T> required(std::string_view key, Convert convert) const;
  template <class T, class Convert>
  Result<std::optional<T>> optional(std::string_view key, Convert convert) const;

  std::string_view command_;
  const nlohmann::json& payload_;
  bool bytes_payload_;
  const RepeatedMembers* repeated_;
};

// What a command body may use besides its arguments.
struct CommandContext {
  offline::Host& host;
  Runtime& runtime;
};

// Results keep their keys in the order the body wrote them: records whose
// members have a fixed order build an ordered_json, and a plain json (whose
// keys are sorted) converts with its sorted order.
using CommandValue = nlohmann::ordered_json;
using CommandResult = Result<CommandValue>;

// A value the body wrote as JSON text itself (an answer that lists every
// document of a party, written row by row rather than built as a tree):
// carried as bytes of this subtype and answered as they are.
inline constexpr std::uint64_t kJsonTextSubtype = 0x4a;
CommandValue json_text_value(std::string_view text);
using CommandBody = CommandResult (*)(CommandContext&, const CommandArgs&);

}  // namespace kesto::app
