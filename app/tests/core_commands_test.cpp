// The core computation commands end to end through kesto-invoke: argument
// reading, the computation and the answer as the page receives it.

#include <map>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "subprocess.hpp"

namespace kesto::app {
namespace {

using nlohmann::json;

// One call and the exact answer expected for it, both without the "id" that answers_by_id adds and
// removes.
struct CallCase {
  json call;  // {"cmd": ..., "args": ...}
  json answer;  // {"ok": ...} or {"error": ...}
};

// All calls go in one run, each with its index as "id"; answers of the
// blocking-pool calls may come back in any order.
std::map<int, json> answers_by_id(const std::vector<CallCase>& cases) {
  std::string input;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Works on a copy, so the case itself keeps the call without an id.
    json call = cases[i].call;
    call["id"] = i;
    // dump() without indentation escapes line breaks inside strings, so each call takes exactly
    // one line of input.
    input += call.dump() + "\n";
  }
  const auto result = testing_support::run_process(
      {KESTO_INVOKE_PATH},
      {{"HOME", "/nonexistent-home"},
       {"XDG_CONFIG_HOME", "/tmp/kesto-core-commands-test/config"},
       {"XDG_DATA_HOME", "/tmp/kesto-core-commands-test/data"}},
      input);
  EXPECT_EQ(result.exit_code, 0);
  std::map<int, json> answers;
  std::istringstream out(result.out);
  for (std::string line; std::getline(out, line);) {
    json answer = json::parse(line);
    const int id = answer.at("id").get<int>();
    // The id has served as the map key; removing it lets the rest compare equal to a case's
    // answer.
    answer.erase("id");
    EXPECT_TRUE(answers.emplace(id, answer).second) << "answered twice: " << id;
  }
  return answers;
}

void expect_answers(const std::vector<CallCase>& cases) {
  const auto answers = answers_by_id(cases);
  // Stops here when answers are absent, before at() below would throw for a missing id.
  ASSERT_EQ(answers.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(answers.at(static_cast<int>(i)), cases[i].answer) << cases[i].call.dump();
  }
}

json call(const char* command, json args) { return {{"cmd", command}, {"args", std::move(args)}}; }
// The doubled braces matter: a list of pairs whose first item is a string becomes a JSON object,
// here {"ok": value}.
json ok(json value) { return {{"ok", std::move(value)}}; }
json error(const char* text) { return {{"error", text}}; }

// Without a currency, or with null, the words are in shekels and agorot. " jod " shows that case
// and surrounding spaces do not matter and that dinars have three decimals: .567 becomes 567 fils.
// With 0 decimal places 12.5 rounds to 13. An amount as large as 1e40 is answered with an empty
// text, not an error.
TEST(CoreCommands, Tafqeet) {
  expect_answers({
      {call("native_tafqeet", {{"amount", 12.35}, {"currency", "ILS"}}),
       ok("فقط اثنا عشر شيكلاً وخمس وثلاثون أغورة لا غير")},
      {call("native_tafqeet", {{"amount", 12}}), ok("فقط اثنا عشر شيكلاً لا غير")},
      {call("native_tafqeet", {{"amount", -0.5}, {"currency", nullptr}, {"decimalPlaces", nullptr}}),
       ok("فقط سالب خمسون أغورة لا غير")},
      {call("native_tafqeet", {{"amount", 1234.567}, {"currency", " jod "}}),
       ok("فقط ألف ومئتان وأربعة وثلاثون ديناراً وخمسمائة وسبعة وستون فلساً لا غير")},
      {call("native_tafqeet", {{"amount", 12.5}, {"decimalPlaces", 0}}), ok("فقط ثلاثة عشر شيكلاً لا غير")},
      {call("native_tafqeet", {{"amount", 1e40}}), ok("")},
      {call("native_tafqeet", {{"amount", "12.35"}}),
       error("invalid args `amount` for command `native_tafqeet`: invalid type: string \"12.35\", expected f64")},
      {call("native_tafqeet", json::object()),
       error("invalid args `amount` for command `native_tafqeet`: command native_tafqeet missing required key amount")},
      {call("native_tafqeet", {{"amount", 1}, {"decimalPlaces", -1}}),
       error("invalid args `decimalPlaces` for command `native_tafqeet`: invalid value: integer `-1`, expected u32")},
  });
}

// Answers are in visual order: "Kesto" moves to the left, and the Arabic letters follow reversed,
// as presentation forms. Lam and alef merge into the single ligature U+FEFB. Outer white space is
// trimmed, including the ideographic space U+3000, so a blank text gives "".
TEST(CoreCommands, ShapeArabicBidi) {
  expect_answers({
      {call("native_shape_arabic_bidi", {{"text", "مرحبا Kesto"}}), ok("Kesto \uFE8E\uFE92\uFEA3\uFEAE\uFEE3")},
      {call("native_shape_arabic_bidi", {{"text", "  Total 12.50  "}}), ok("Total 12.50")},
      {call("native_shape_arabic_bidi", {{"text", " \u3000 "}}), ok("")},
      {call("native_shape_arabic_bidi", {{"text", "\u0644\u0627 😀"}}), ok("😀 \uFEFB")},
      {call("native_shape_arabic_bidi", json::object()),
       error("invalid args `text` for command `native_shape_arabic_bidi`: command native_shape_arabic_bidi missing "
             "required key text")},
  });
}

// Answers are hex, two digits a byte. A dkLen that is absent or null gives 32 bytes, and 33 runs
// past one SHA-256 output into a second block. With both numbers 0 the iterations error wins, so
// that check comes first. 4294967296 does not fit u32 and fails while arguments are read, before
// the limit of 10000000 applies.
TEST(CoreCommands, Pbkdf2Sha256) {
  const json password_salt = {{"password", "password"}, {"salt", "salt"}};
  // Adds members to a copy of the shared password and salt; an empty object therefore leaves
  // iterations missing.
  const auto with = [&password_salt](json more) {
    json args = password_salt;
    args.update(more);
    return call("native_pbkdf2_sha256", args);
  };
  expect_answers({
      {with({{"iterations", 4096}}), ok("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a")},
      {with({{"iterations", 4096}, {"dkLen", nullptr}}),
       ok("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a")},
      {with({{"iterations", 1}, {"dkLen", 1}}), ok("12")},
      {with({{"iterations", 1}, {"dkLen", 33}}), ok("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b4d")},
      {call("native_pbkdf2_sha256", {{"password", ""}, {"salt", ""}, {"iterations", 1}, {"dkLen", 2}}), ok("f7ce")},
      {with({{"iterations", 0}, {"dkLen", 0}}), error("PBKDF2 iterations must be at least 1")},
      {with({{"iterations", 10000001}}), error("PBKDF2 iterations exceeds safe limit (10000000)")},
      {with({{"iterations", 1}, {"dkLen", 0}}), error("PBKDF2 derived key length must be at least 1")},
      {with({{"iterations", 1}, {"dkLen", 1025}}), error("PBKDF2 derived key length exceeds safe limit (1024)")},
      {with(json::object()),
       error("invalid args `iterations` for command `native_pbkdf2_sha256`: command native_pbkdf2_sha256 missing "
             "required key iterations")},
      {with({{"iterations", 4294967296}}),
       error("invalid args `iterations` for command `native_pbkdf2_sha256`: invalid value: integer `4294967296`, "
             "expected u32")},
  });
}

}  // namespace
}  // namespace kesto::app
