/*
 * Tests how CommandArgs reads typed arguments out of a JSON payload. A Case pairs a command name
 * and payload with a Reader, which calls one accessor and turns its Result into text; that lets
 * accessors with different return types share one table and one comparison. Three separate tests
 * cover what the table leaves out: a call flagged as a bytes payload, a payload that is not an
 * object, and values nested too deeply.
 */
#include "dispatch/command.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace kesto::app {
namespace {

using nlohmann::json;

// Each reader's answer as one comparable text: "ok:<value as JSON>" or the
// error text itself.
using Reader = std::function<std::string(const CommandArgs&)>;

// Converting through json gives each C++ type its JSON spelling, which also exposes the type that
// was read: an amount of 125 comes back as a double and shows as "ok:125.0", while port 9100 shows
// as "ok:9100".
template <class T>
std::string shown(const Result<T>& result) {
  if (!result) return result.error();
  // A value that is already JSON is dumped in place, without the copy that json(*result) would
  // make.
  if constexpr (std::is_same_v<T, json>) return "ok:" + result->dump();
  else return "ok:" + json(*result).dump();
}

// Keeps three outcomes apart: an error, a successful read that found nothing ("ok:none") and a
// value. A key that is absent and a key that holds null both end as "ok:none", but a value of the
// wrong type is still an error.
template <class T>
std::string shown_optional(const Result<std::optional<T>>& result) {
  if (!result) return result.error();
  if (!result->has_value()) return "ok:none";
  // The first star unwraps the Result and the second the optional; both were checked above.
  return "ok:" + json(**result).dump();
}

// One table row. `name` is the command name, which reappears in the error texts, and `payload` is
// JSON text that the test body parses.
struct Case {
  const char* name;
  const char* payload;
  Reader read;
  std::string expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.payload; }

// The readers fix the key as well as the accessor, so a row's payload has to use that same key. A
// row with another key tests the missing-key path, as the "DBNAME" row does.
const Reader string_ = [](const CommandArgs& a) { return shown(a.string("dbName")); };
const Reader opt_string = [](const CommandArgs& a) { return shown_optional(a.optional_string("table")); };
const Reader amount = [](const CommandArgs& a) { return shown(a.number("amount")); };
const Reader port = [](const CommandArgs& a) { return shown(a.u16("port")); };
const Reader iterations = [](const CommandArgs& a) { return shown(a.u32("iterations")); };
const Reader decimals = [](const CommandArgs& a) { return shown_optional(a.optional_u32("decimalPlaces")); };
const Reader dk_len = [](const CommandArgs& a) { return shown(a.unsigned_integer("dkLen")); };
const Reader limit = [](const CommandArgs& a) { return shown_optional(a.optional_unsigned_integer("limit")); };
const Reader in_background = [](const CommandArgs& a) { return shown(a.boolean("inBackground")); };
const Reader truncate = [](const CommandArgs& a) { return shown_optional(a.optional_boolean("truncate")); };
const Reader data = [](const CommandArgs& a) { return shown(a.bytes("data")); };
const Reader config = [](const CommandArgs& a) { return shown(a.value("config")); };
// Unwraps the Result and the optional by hand and dumps the JSON it finds, giving the same three
// kinds of text as shown_optional.
const Reader params = [](const CommandArgs& a) {
  auto r = a.optional_value("params");
  if (!r) return r.error();
  return *r ? "ok:" + (*r)->dump() : std::string("ok:none");
};

// Builds the frame that argument errors share, so rows state only the cause. For example, key
// "port", command "print_escpos_tcp" and cause "X" give "invalid args `port` for command
// `print_escpos_tcp`: X". For a missing key the cause itself names the command and key again.
std::string bad(const char* key, const char* command, const std::string& cause) {
  return std::string("invalid args `") + key + "` for command `" + command + "`: " + cause;
}

// Rows are registered under "Table/ArgumentReader", so the plain TESTs further down can use the
// suite name ArgumentReader without clashing with this fixture.
class ArgumentReader : public testing::TestWithParam<Case> {};

TEST_P(ArgumentReader, ReadsOrNamesTheMismatch) {
  const Case& c = GetParam();
  const json payload = json::parse(c.payload);
  const CommandArgs args(c.name, payload);
  EXPECT_EQ(c.read(args), c.expected) << c.payload;
}

// Range rows sit on the edges: 65535 passes as u16 and 65536 fails. An integer out of range is an
// "invalid value", while another JSON type is an "invalid type". 1e3 is refused for u32 because
// the parser stores it as floating point, hence `1000.0` in the text. The lambda at the end names
// tests by index, since GoogleTest names allow only letters, digits and underscores; a row
// inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentReader,
    testing::Values(
        // strings
        Case{"db_open", R"({"dbName":"kesto_web_a.db"})", string_, R"(ok:"kesto_web_a.db")"},
        Case{"db_open", R"({"dbName":""})", string_, R"(ok:"")"},
        Case{"db_open", R"({})", string_, bad("dbName", "db_open", "command db_open missing required key dbName")},
        Case{"db_open", R"({"dbName":null})", string_, bad("dbName", "db_open", "invalid type: null, expected a string")},
        Case{"db_open", R"({"dbName":7})", string_, bad("dbName", "db_open", "invalid type: integer `7`, expected a string")},
        Case{"db_open", R"({"dbName":["a"]})", string_, bad("dbName", "db_open", "invalid type: sequence, expected a string")},
        Case{"db_open", R"({"dbName":{"a":1}})", string_, bad("dbName", "db_open", "invalid type: map, expected a string")},
        Case{"db_open", R"({"DBNAME":"x"})", string_, bad("dbName", "db_open", "command db_open missing required key dbName")},
        Case{"search_invalidate", R"({})", opt_string, "ok:none"},
        Case{"search_invalidate", R"({"table":null})", opt_string, "ok:none"},
        Case{"search_invalidate", R"({"table":"products"})", opt_string, R"(ok:"products")"},
        Case{"search_invalidate", R"({"table":false})", opt_string,
             bad("table", "search_invalidate", "invalid type: boolean `false`, expected a string")},
        // numbers: integers and fractions alike, never text
        Case{"native_tafqeet", R"({"amount":125})", amount, "ok:125.0"},
        Case{"native_tafqeet", R"({"amount":-3})", amount, "ok:-3.0"},
        Case{"native_tafqeet", R"({"amount":125.5})", amount, "ok:125.5"},
        Case{"native_tafqeet", R"({"amount":"125.5"})", amount,
             bad("amount", "native_tafqeet", R"(invalid type: string "125.5", expected f64)")},
        Case{"native_tafqeet", R"({})", amount,
             bad("amount", "native_tafqeet", "command native_tafqeet missing required key amount")},
        Case{"native_tafqeet", R"({"amount":null})", amount, bad("amount", "native_tafqeet", "invalid type: null, expected f64")},
        // unsigned ranges
        Case{"print_escpos_tcp", R"({"port":9100})", port, "ok:9100"},
        Case{"print_escpos_tcp", R"({"port":65535})", port, "ok:65535"},
        Case{"print_escpos_tcp", R"({"port":65536})", port,
             bad("port", "print_escpos_tcp", "invalid value: integer `65536`, expected u16")},
        Case{"print_escpos_tcp", R"({"port":-1})", port, bad("port", "print_escpos_tcp", "invalid value: integer `-1`, expected u16")},
        Case{"native_pbkdf2_sha256", R"({"iterations":4294967295})", iterations, "ok:4294967295"},
        Case{"native_pbkdf2_sha256", R"({"iterations":4294967296})", iterations,
             bad("iterations", "native_pbkdf2_sha256", "invalid value: integer `4294967296`, expected u32")},
        Case{"native_pbkdf2_sha256", R"({"iterations":1e3})", iterations,
             bad("iterations", "native_pbkdf2_sha256", "invalid type: floating point `1000.0`, expected u32")},
        Case{"native_tafqeet", R"({"decimalPlaces":null})", decimals, "ok:none"},
        Case{"native_tafqeet", R"({"decimalPlaces":3})", decimals, "ok:3"},
        Case{"native_pbkdf2_sha256", R"({"dkLen":18446744073709551615})", dk_len, "ok:18446744073709551615"},
        Case{"search_clients", R"({"limit":-1})", limit, bad("limit", "search_clients", "invalid value: integer `-1`, expected u64")},
        Case{"search_clients", R"({"limit":1.5})", limit,
             bad("limit", "search_clients", "invalid type: floating point `1.5`, expected u64")},
        Case{"search_clients", R"({"limit":"5"})", limit, bad("limit", "search_clients", R"(invalid type: string "5", expected u64)")},
        Case{"search_clients", R"({"limit":0})", limit, "ok:0"},
        Case{"search_clients", R"({})", limit, "ok:none"},
        // booleans only
        Case{"mark_session_state", R"({"inBackground":true})", in_background, "ok:true"},
        Case{"mark_session_state", R"({"inBackground":1})", in_background,
             bad("inBackground", "mark_session_state", "invalid type: integer `1`, expected a boolean")},
        Case{"mark_session_state", R"({"inBackground":"true"})", in_background,
             bad("inBackground", "mark_session_state", R"(invalid type: string "true", expected a boolean)")},
        Case{"db_wal_checkpoint", R"({})", truncate, "ok:none"},
        Case{"db_wal_checkpoint", R"({"truncate":null})", truncate, "ok:none"},
        Case{"db_wal_checkpoint", R"({"truncate":false})", truncate, "ok:false"},
        Case{"db_wal_checkpoint", R"({"truncate":0})", truncate,
             bad("truncate", "db_wal_checkpoint", "invalid type: integer `0`, expected a boolean")},
        // bytes: an array of integers 0 to 255
        Case{"print_escpos_raw", R"({"data":[27,64,0,255]})", data, "ok:[27,64,0,255]"},
        Case{"print_escpos_raw", R"({"data":[]})", data, "ok:[]"},
        Case{"print_escpos_raw", R"({"data":[1,256]})", data,
             bad("data", "print_escpos_raw", "invalid value: integer `256`, expected u8")},
        Case{"print_escpos_raw", R"({"data":[1,-1]})", data, bad("data", "print_escpos_raw", "invalid value: integer `-1`, expected u8")},
        Case{"print_escpos_raw", R"({"data":[1.5]})", data,
             bad("data", "print_escpos_raw", "invalid type: floating point `1.5`, expected u8")},
        Case{"print_escpos_raw", R"({"data":"G0A="})", data,
             bad("data", "print_escpos_raw", R"(invalid type: string "G0A=", expected a sequence)")},
        // raw values for records
        Case{"sync_pull", R"({"config":{"db_name":"x"}})", config, R"(ok:{"db_name":"x"})"},
        Case{"sync_pull", R"({})", config, bad("config", "sync_pull", "command sync_pull missing required key config")},
        Case{"db_query", R"({"params":null})", params, "ok:none"},
        Case{"db_query", R"({"params":[1,"a",null]})", params, R"(ok:[1,"a",null])"},
        Case{"db_open", R"({"dbName":12.25})", string_,
             bad("dbName", "db_open", "invalid type: floating point `12.25`, expected a string")},
        // text keeps its characters in the description
        Case{"native_tafqeet", R"({"amount":"مئة"})", amount,
             bad("amount", "native_tafqeet", R"(invalid type: string "مئة", expected f64)")}),
    [](const testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

// With the flag set, the optional reader fails with the same text as the required one. Without it,
// an empty object would give "ok:none" for an optional key, as the table shows.
TEST(ArgumentReader, BytesPayloadFailsEveryKeyRequiredOrNot) {
  const json payload = json::object();
  const CommandArgs args("print_escpos_raw", payload, /*bytes_payload=*/true);
  const std::string expected =
      bad("data", "print_escpos_raw",
          "command print_escpos_raw expected a value for key data but the IPC call used a bytes payload");
  EXPECT_EQ(args.bytes("data").error(), expected);
  EXPECT_EQ(args.optional_value("data").error(), expected);
}

// An array payload is treated like an object without members: a required key is reported as
// missing, and an optional one reads as empty rather than as an error.
TEST(ArgumentReader, PayloadThatIsNotAnObjectHasNoKeys) {
  const json payload = json::array({1, 2});
  const CommandArgs args("db_open", payload);
  EXPECT_EQ(args.string("dbName").error(), bad("dbName", "db_open", "command db_open missing required key dbName"));
  EXPECT_FALSE(args.optional_boolean("truncate").value().has_value());
}

// Arrays nested `levels` deep, built without recursion.
json nested_arrays(int levels) {
  // Each pass appends one empty array and steps into it, so levels = 3 gives [[[]]]. The pointer
  // stays valid because no array receives a second element after it has been entered.
  json root = json::array();
  json* at = &root;
  for (int i = 1; i < levels; ++i) {
    at->push_back(json::array());
    at = &at->back();
  }
  return root;
}

// 128 levels is the deepest nesting that must still be readable. The 70000-level value would
// exhaust the stack if it were copied recursively, so the depth has to be checked before any copy
// is made.
TEST(ArgumentReader, ValuesNestedDeeperThan128LevelsAreRefusedUncopied) {
  json payload = {{"limit", nested_arrays(128)}, {"dbName", "a.db"}};
  payload["params"] = nested_arrays(70000);  // moved in: a copy would recurse
  const CommandArgs args("db_query", payload);
  // The optional and the required reader must apply the same limit and give the same text.
  EXPECT_EQ(args.optional_value("params").error(), bad("params", "db_query", "nested deeper than 128 levels"));
  EXPECT_EQ(args.value("params").error(), bad("params", "db_query", "nested deeper than 128 levels"));
  EXPECT_TRUE(args.value("limit"));
  // One member that is too deep does not stop the others in the same payload from being read.
  EXPECT_EQ(args.string("dbName").value(), "a.db");
}

}  // namespace
}  // namespace kesto::app
