// The headless driver end to end: the real command table and folders.

#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "subprocess.hpp"

namespace kesto::app {
namespace {

using nlohmann::json;
using testing_support::run_process;

// Folders of this test process alone: a session of another run in the same
// data folder would leave its sentinel for this one to report.
struct TestFolders {
  // The process id keeps test processes running at the same time in separate folders.
  std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("kesto-invoke-test-" + std::to_string(::getpid()));
  // The error_code overload reports failure without throwing, since an exception leaving a
  // destructor would end the process.
  ~TestFolders() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
};
// Must stay above kEnvironment, which reads root while it is being constructed; globals in one
// file are built in order of definition. Its destructor removes the folders when the test process
// exits.
const TestFolders kFolders;

// HOME points at a folder that should not exist, so the two XDG variables decide where files go
// and the user's own folders stay untouched.
const std::map<std::string, std::string> kEnvironment = {
    {"HOME", "/nonexistent-home"},
    {"XDG_CONFIG_HOME", (kFolders.root / "config").string()},
    {"XDG_DATA_HOME", (kFolders.root / "data").string()},
};

// Passes all the input to one run of the driver and returns its output lines in the order printed.
// A line that is not JSON makes json::parse throw, which fails the calling test.
std::vector<json> invoke(const std::string& input, const std::map<std::string, std::string>& env = kEnvironment) {
  const auto result = run_process({KESTO_INVOKE_PATH}, env, input);
  EXPECT_EQ(result.exit_code, 0);
  std::vector<json> lines;
  std::istringstream out(result.out);
  for (std::string line; std::getline(out, line);) lines.push_back(json::parse(line));
  return lines;
}

// For input of exactly one call. With no output it returns a null value, so the caller's
// comparison fails instead of indexing an empty vector.
json answer_of(const std::string& line) {
  const auto lines = invoke(line + "\n");
  EXPECT_EQ(lines.size(), 1u);
  return lines.empty() ? json() : lines[0];
}

struct LineCase {
  const char* line;
  // A braced list of pairs that each start with a string becomes a JSON object, so {{"error",
  // "..."}} is an object with one member.
  json answer;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.line; }

class InvokeLine : public testing::TestWithParam<LineCase> {};

TEST_P(InvokeLine, AnswersOnce) { EXPECT_EQ(answer_of(GetParam().line), GetParam().answer); }

// Command names match exactly, including case, and an empty name is reported like any unknown one.
// An id is echoed in both ok and error answers, and is absent when the call had none. Arguments
// are checked by type without conversion: the string "12" is not accepted as a number, nor 1 as a
// boolean. Text that is not JSON, a lone surrogate and a cmd that is not a string share one error
// text.
INSTANTIATE_TEST_SUITE_P(
    Table, InvokeLine,
    testing::Values(
        LineCase{R"({"cmd":"no_such_command","args":{}})", {{"error", "Command no_such_command not found"}}},
        LineCase{R"({"cmd":"DB_OPEN","args":{"dbName":"a.db"}})", {{"error", "Command DB_OPEN not found"}}},
        LineCase{R"({"cmd":"Native_Tafqeet","args":{"amount":1}})", {{"error", "Command Native_Tafqeet not found"}}},
        LineCase{R"({"cmd":"","args":{}})", {{"error", "Command  not found"}}},
        LineCase{R"({"cmd":"plugin:event|listen","args":{}})", {{"error", "Command plugin:event|listen not found"}}},
        LineCase{R"({"cmd":"local_operations","args":{"dbName":"a.db","params":{"page":-1}},"id":7})",
                 {{"error", "invalid args `params` for command `local_operations`: invalid value: integer `-1`, "
                            "expected u64"},
                  {"id", 7}}},
        LineCase{R"({"cmd":"take_pending_crash_reports"})", {{"ok", json::array()}}},
        LineCase{R"({"cmd":"record_nav_breadcrumb","args":{"route":"/pos"},"id":3})", {{"ok", nullptr}, {"id", 3}}},
        LineCase{R"({"cmd":"mark_session_state","args":{"inBackground":1}})",
                 {{"error", "invalid args `inBackground` for command `mark_session_state`: invalid type: integer `1`, "
                            "expected a boolean"}}},
        LineCase{R"({"cmd":"record_nav_breadcrumb","args":{}})",
                 {{"error", "invalid args `route` for command `record_nav_breadcrumb`: command record_nav_breadcrumb "
                            "missing required key route"}}},
        LineCase{R"({"cmd":"native_tafqeet","args":{"amount":"12"},"id":7})",
                 {{"error", "invalid args `amount` for command `native_tafqeet`: invalid type: string \"12\", expected f64"},
                  {"id", 7}}},
        LineCase{R"(not json)", {{"error", R"(invalid request line: expected {"cmd": name, "args": {...}})"}}},
        LineCase{R"({"cmd":"db_open","args":{"dbName":"\ud800"}})",
                 {{"error", R"(invalid request line: expected {"cmd": name, "args": {...}})"}}},
        LineCase{R"({"cmd":7})", {{"error", R"(invalid request line: expected {"cmd": name, "args": {...}})"}}}),
    [](const testing::TestParamInfo<LineCase>& info) { return "line" + std::to_string(info.index); });

// The calls go in as one batch, and their answers may come back in a different order, so they are
// identified by id and not by position.
TEST(KestoInvoke, ThousandConcurrentTaskCallsAreEachAnsweredExactlyOnce) {
  std::string input;
  for (int i = 0; i < 1000; ++i) {
    input += R"({"cmd":"db_query","args":{"dbName":"a.db","sql":"SELECT 1"},"id":)" + std::to_string(i) + "}\n";
  }
  const auto lines = invoke(input);
  ASSERT_EQ(lines.size(), 1000u);
  std::set<int> ids;
  for (const auto& line : lines) {
    ids.insert(line.at("id").get<int>());
    // The column takes its name from the expression, so SELECT 1 gives one row with a member
    // called "1".
    EXPECT_EQ(line.at("ok"), json::parse(R"([{"1":1}])"));
  }
  // 1000 lines holding 1000 different ids leave no room for a lost or doubled answer; the line
  // count alone would miss one replacing another.
  EXPECT_EQ(ids.size(), 1000u);
}

// 70,000 levels once killed the driver while it copied the arguments.
TEST(KestoInvoke, ArgumentsNestedTooDeeplyAreRefusedAndTheNextCallIsAnswered) {
  // Builds 70000 nested objects around the number 1. The text is well formed, so the depth is the
  // only ground for refusing it.
  const std::string deep_object = [] {
    std::string text;
    for (int i = 0; i < 70000; ++i) text += R"({"a":)";
    text += "1";
    text.append(70000, '}');
    return text;
  }();
  const std::string deep_array = std::string(70000, '[') + std::string(70000, ']');
  // With the three levels around it, 125 arrays make exactly 128, the deepest nesting that is
  // still accepted.
  const std::string at_limit = std::string(125, '[') + std::string(125, ']');
  // Calls 1 and 2 are too deep, one through objects and one through arrays; calls 3 and 4 must
  // still be answered by the same process.
  const auto lines = invoke(R"({"cmd":"native_tafqeet","args":{"amount":5,"x":)" + deep_object + R"(},"id":1})" "\n" +
                            R"({"cmd":"db_query","args":{"dbName":"a.db","sql":"SELECT $1 AS v","params":[)" +
                            deep_array + R"(]},"id":2})" "\n" +
                            R"({"cmd":"db_query","args":{"dbName":"a.db","sql":"SELECT length($1) AS v","params":[)" +
                            at_limit + R"(]},"id":3})" "\n" +
                            R"({"cmd":"native_tafqeet","args":{"amount":5},"id":4})" "\n");
  ASSERT_EQ(lines.size(), 4u);
  // The refusal carries no id, although the calls had one, so these two answers can only be
  // checked by position.
  const json refused = {{"error", "invalid request line: nested deeper than 128 levels"}};
  EXPECT_EQ(lines[0], refused);
  EXPECT_EQ(lines[1], refused);
  // The accepted calls may finish in either order, so their answers are looked up by id.
  std::map<int, json> answered;
  for (std::size_t i = 2; i < lines.size(); ++i) answered[lines[i].at("id").get<int>()] = lines[i];
  // The line itself is one level and "args" and "params" two more.
  EXPECT_EQ(answered[3], json({{"ok", json::array({{{"v", 250}}})}, {"id", 3}}));
  EXPECT_TRUE(answered[4].contains("ok")) << answered[4];
}

TEST(KestoInvoke, RunsWithoutHomeOrXdgVariables) {
  // The empty map replaces kEnvironment, so neither the XDG variables nor HOME are supplied.
  const auto lines = invoke(R"({"cmd":"db_open","args":{"dbName":"kesto_web_a.db"},"id":1})"
                            "\n"
                            R"({"cmd":"native_tafqeet","args":{"amount":5},"id":2})"
                            "\n",
                            {});
  ASSERT_EQ(lines.size(), 2u);
  // Indexed by id because the two answers may arrive in either order.
  std::map<int, json> by_id;
  for (const auto& line : lines) by_id[line.at("id").get<int>()] = line;
  // The database needs the configuration folder; the rest goes on working.
  const json db_answer = by_id[1].value("error", json());
  EXPECT_EQ(db_answer, "failed to resolve app config directory: neither XDG_CONFIG_HOME nor HOME is set to an absolute path")
      << by_id[1];
  EXPECT_TRUE(by_id[2].contains("ok")) << by_id[2];
}

struct ArgumentCase {
  std::vector<std::string> args;
  int exit_code;
  // Selects the stream that run_process returns in result.out, so a row also checks that its text
  // went to the right one.
  testing_support::Captured stream;
  // A fragment to be found in the captured stream, not the whole output.
  const char* text;
};

void PrintTo(const ArgumentCase& c, std::ostream* os) {
  for (const auto& a : c.args) *os << a << ' ';
}

class InvokeArguments : public testing::TestWithParam<ArgumentCase> {};

// The usage for --help and -h, a refusal with exit 2 for anything else; no
// folder is made in either case and no call is read.
TEST_P(InvokeArguments, AnswersBeforeMakingFolders) {
  // A folder of its own, apart from the one the other tests fill. It is removed before the run, so
  // if it exists afterwards this run must have made it.
  const auto root = kFolders.root / "arguments";
  std::filesystem::remove_all(root);
  std::vector<std::string> argv = {KESTO_INVOKE_PATH};
  argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
  const auto result = run_process(argv,
                                  {{"HOME", "/nonexistent-home"},
                                   {"XDG_CONFIG_HOME", (root / "config").string()},
                                   {"XDG_DATA_HOME", (root / "data").string()}},
                                  R"({"cmd":"native_tafqeet","args":{"amount":5}})"
                                  "\n",
                                  std::chrono::seconds(60), GetParam().stream);
  // A call is waiting on the input during the run. The checks that follow establish that it was
  // left unanswered and that no folder appeared.
  EXPECT_EQ(result.exit_code, GetParam().exit_code);
  EXPECT_NE(result.out.find(GetParam().text), std::string::npos) << result.out;
  // No answer line: each would start with "{".
  EXPECT_FALSE(result.out.starts_with('{') || result.out.find("\n{") != std::string::npos) << result.out;
  EXPECT_FALSE(std::filesystem::exists(root)) << "folders made under " << root;
}

using testing_support::Captured;
// A request for help wins even after an unknown option: --verbose --help prints the usage and
// exits 0, while --verbose alone exits 2. Usage goes to standard output and refusals to standard
// error.
INSTANTIATE_TEST_SUITE_P(
    Table, InvokeArguments,
    testing::Values(ArgumentCase{{"--help"}, 0, Captured::standard_output, "usage: kesto-invoke < CALLS"},
                    ArgumentCase{{"-h"}, 0, Captured::standard_output, "usage: kesto-invoke < CALLS"},
                    ArgumentCase{{"--verbose", "--help"}, 0, Captured::standard_output, "usage: kesto-invoke"},
                    ArgumentCase{{"--verbose"}, 2, Captured::standard_error, "kesto-invoke: unknown option --verbose"},
                    ArgumentCase{{"-x"}, 2, Captured::standard_error, "kesto-invoke: unknown option -x"},
                    ArgumentCase{{"calls.txt"}, 2, Captured::standard_error,
                                 "kesto-invoke: takes no arguments, not calls.txt"}));

}  // namespace
}  // namespace kesto::app
