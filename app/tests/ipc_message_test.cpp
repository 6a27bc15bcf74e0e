/*
 * Checks the boundary between the web page and the native side. Messages from the page are parsed
 * against a fixed key, and the script handed to the page is searched for that same key and for the
 * names it must define. Two further tables feed addresses to the navigation and response
 * classifiers, which decide what the window shows, saves, hands to the system browser or drops.
 * The table tests compare one result per row, so a new rule usually means a new row rather than a
 * new test.
 */
#include "ipc/ipc_message.hpp"

#include <gtest/gtest.h>

#include "ipc/bridge_script.hpp"
#include "ipc/navigation_policy.hpp"

namespace kesto::app {
namespace {

using nlohmann::json;

// A fixed key makes the expected texts below exact. The leading 0x00 and the closing 0xff show
// that the hex text keeps leading zeros and uses lowercase digits.
const InvokeKey kKey = InvokeKey::from_bytes({0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b,
                                              0x0c, 0x0d, 0x0e, 0xff});
const std::string kKeyText = "000102030405060708090a0b0c0d0eff";

TEST(InvokeKey, IsSixteenBytesAsHexAndFreshEachLaunch) {
  EXPECT_EQ(kKey.text(), kKeyText);
  const auto a = InvokeKey::draw();
  const auto b = InvokeKey::draw();
  // Both draws must have succeeded before they are dereferenced below.
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->text().size(), 32u);
  EXPECT_NE(a->text(), b->text());
  EXPECT_TRUE(a->matches(a->text()));
  EXPECT_FALSE(a->matches(b->text()));
  // A correct prefix is not enough: 31 of the 32 digits must fail, and so must an empty text.
  EXPECT_FALSE(a->matches(a->text().substr(0, 31)));
  EXPECT_FALSE(a->matches(""));
}

struct MessageCase {
  std::string text;
  std::string expected;  // "cmd|args|bytes" or the error text
};

// GoogleTest calls PrintTo to describe a parameter; without it a failure would show the struct as
// raw bytes.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.expected; }

// Folds success and failure into one string so that a single comparison covers both. For example,
// a request for x with no arguments becomes "x|{}|json", while a refused message gives just its
// error text.
std::string shown(const Result<IpcRequest>& r) {
  if (!r) return r.error();
  return r->command + "|" + r->args.dump() + "|" + (r->bytes_payload ? "bytes" : "json");
}

class IpcMessage : public testing::TestWithParam<MessageCase> {};

TEST_P(IpcMessage, IsAcceptedOnlyWithTheKey) { EXPECT_EQ(shown(parse_ipc_message(GetParam().text, kKey)), GetParam().expected); }

const std::string refused(kRefusedKey);

// The rows also fix which check wins. Syntax errors, and nesting past 128 levels, are reported
// even without a key, but a wrong or absent key hides later faults: the last row repeats cmd and
// still gets only the refusal. Keys differing in the last digit or in letter case are refused, and
// absent or null args become {}. Columns in parse errors count from 1 over the whole text: with
// the 32-digit key, the string holding the lone surrogate closes at column 72.
INSTANTIATE_TEST_SUITE_P(
    Table, IpcMessage,
    testing::Values(
        MessageCase{R"({"key":")" + kKeyText + R"(","cmd":"db_open","args":{"dbName":"a"}})", R"(db_open|{"dbName":"a"}|json)"},
        MessageCase{R"({"key":")" + kKeyText + R"(","cmd":"take_pending_crash_reports"})", "take_pending_crash_reports|{}|json"},
        MessageCase{R"({"key":")" + kKeyText + R"(","cmd":"x","args":null})", "x|{}|json"},
        MessageCase{R"({"key":")" + kKeyText + R"(","cmd":"print_escpos_raw","bytes":true})", "print_escpos_raw|{}|bytes"},
        MessageCase{R"({"key":"000102030405060708090a0b0c0d0efe","cmd":"db_open"})", refused},
        MessageCase{R"({"key":"000102030405060708090A0B0C0D0EFF","cmd":"db_open"})", refused},
        MessageCase{R"({"cmd":"db_open","args":{}})", refused},
        MessageCase{R"({"key":null,"cmd":"db_open"})", refused},
        MessageCase{R"({"key":7,"cmd":"db_open"})", refused},
        MessageCase{R"(["db_open"])", refused},
        MessageCase{R"("db_open")", refused},
        MessageCase{R"({"key":")" + kKeyText + R"("})", "invalid IPC message: no command name"},
        MessageCase{R"({"key":")" + kKeyText + R"(","cmd":5})", "invalid IPC message: no command name"},
        MessageCase{"not json", "invalid IPC message: parse error at line 1, column 2: syntax error while parsing value - "
                                "invalid literal; last read: 'no'"},
        MessageCase{R"({"key":")" + kKeyText + R"(","cmd":"x","args":{"s":"\ud800"}})",
                    "invalid IPC message: parse error at line 1, column 72: syntax error while parsing value - invalid "
                    "string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last read: '\"\\ud800\"'"},
        MessageCase{"", "invalid IPC message: parse error at line 1, column 1: syntax error while parsing value - "
                        "unexpected end of input; expected '[', '{', or a literal"},
        MessageCase{std::string(129, '[') + std::string(129, ']'), "invalid IPC message: nested deeper than 128 levels"},
        MessageCase{std::string(70000, '[') + std::string(70000, ']'), "invalid IPC message: nested deeper than 128 levels"},
        MessageCase{R"({"key":")" + kKeyText + R"(","cmd":"db_exec","args":{},"cmd":"db_open"})",
                    "invalid IPC message: duplicate member `cmd`"},
        MessageCase{R"({"key":")" + kKeyText + R"(","cmd":"x","args":{"a":1},"args":{"b":2}})",
                    "invalid IPC message: duplicate member `args`"},
        MessageCase{R"({"cmd":"x","cmd":"y"})", refused}),
    [](const testing::TestParamInfo<MessageCase>& info) { return "message" + std::to_string(info.index); });

// A repeated member at the top level refuses the message, but one inside args is accepted and
// recorded as a pair of argument name and member name. In blob both id and field repeat, yet only
// id is listed because its repeat comes first. In statements the inner v repeats before the second
// sql does. The sql in separate array elements, or under other, is no repeat, as each object is
// counted by itself.
TEST(IpcMessage, NotesTheFirstMemberRepeatedInsideEachArgument) {
  const std::string text = R"({"key":")" + kKeyText + R"(","cmd":"x","args":{)"
                           R"("blob":{"id":"a","field":"f","id":"b","field":"g"},"dbName":"x","dbName":"y",)"
                           R"("statements":[{"sql":"1"},{"sql":"2","params":[{"v":1,"v":2}],"sql":"3"}],)"
                           R"("other":{"sql":"1","params":[]}}})";
  const auto request = parse_ipc_message(text, kKey);
  ASSERT_TRUE(request.has_value()) << request.error();
  EXPECT_EQ(request->repeated, (RepeatedMembers{{"blob", "id"}, {"dbName", "dbName"}, {"statements", "v"}}));
  // Parsing keeps the last of the repeated values, so "b" replaces "a".
  EXPECT_EQ(request->args["blob"]["id"], "b");
}

// The 500 brackets are far past the limit of 128, so this fails if the depth count looks at raw
// characters without tracking string quotes.
TEST(IpcMessage, BracketsInsideStringsDoNotCountAsNesting) {
  const std::string text = R"({"key":")" + kKeyText + R"(","cmd":"x","args":{"s":")" + std::string(500, '[') + R"("}})";
  EXPECT_TRUE(parse_ipc_message(text, kKey).has_value());
}

TEST(BridgeScript, CarriesTheKeyOnceAndDefinesTheContract) {
  const std::string script = bridge_script(kKey);
  // The placeholder must have been replaced by the key text.
  EXPECT_EQ(script.find("@KEY@"), std::string::npos);
  const auto first = script.find(kKeyText);
  ASSERT_NE(first, std::string::npos);
  // Searching again from first + 1 finds any second copy of the key, even an overlapping one.
  EXPECT_EQ(script.find(kKeyText, first + 1), std::string::npos);
  for (const char* name : {"__KESTO_DESKTOP__", "__KESTO_IPC__", "plugin:event|listen", "plugin:event|unlisten"})
    EXPECT_NE(script.find(name), std::string::npos) << name;
}

TEST(BridgeScript, EventDeliveryIsPlainJsonArguments) {
  EXPECT_EQ(event_delivery_script({3, 9}, "kesto:sync-progress", json{{"db_name", "a\"b"}, {"x", "ك"}}),
            R"(window.__KESTO_DELIVER__([3,9],"kesto:sync-progress",{"db_name":"a\"b","x":"\u0643"});)");
}

// One address with the way it was requested: new_window is true when the page asks for a separate
// window, false when the current one would move.
struct NavigationCase {
  const char* uri;
  bool new_window;
  Navigation expected;
};

void PrintTo(const NavigationCase& c, std::ostream* os) { *os << c.uri; }

class NavigationPolicy : public testing::TestWithParam<NavigationCase> {};

TEST_P(NavigationPolicy, KeepsThePageOnTheEmbeddedOrigin) {
  const auto& c = GetParam();
  EXPECT_EQ(classify_navigation(c.uri, c.new_window), c.expected) << c.uri;
}

INSTANTIATE_TEST_SUITE_P(
    Table, NavigationPolicy,
    testing::Values(NavigationCase{"kesto://app/", false, Navigation::stay},
                    NavigationCase{"kesto://app", false, Navigation::stay},
                    NavigationCase{"kesto://app/settings/print?x=1", false, Navigation::stay},
                    NavigationCase{"kesto://application/", false, Navigation::block},
                    NavigationCase{"kesto://app.evil/", false, Navigation::block},
                    NavigationCase{"kesto://other/", false, Navigation::block},
                    NavigationCase{"about:blank", false, Navigation::stay},
                    NavigationCase{"blob:kesto://app/1234", false, Navigation::stay},
                    NavigationCase{"data:text/html,<p>x</p>", false, Navigation::stay},
                    // the page's own windows
                    NavigationCase{"kesto://app/customer-display", true, Navigation::open_window},
                    NavigationCase{"about:blank", true, Navigation::open_window},
                    NavigationCase{"", true, Navigation::open_window},
                    NavigationCase{"", false, Navigation::block},
                    NavigationCase{"blob:kesto://app/1234", true, Navigation::open_window},
                    NavigationCase{"kesto://app.evil/", true, Navigation::block},
                    NavigationCase{"data:text/html,<script>x</script>", true, Navigation::block},
                    NavigationCase{"javascript:alert(1)", true, Navigation::block},
                    NavigationCase{"file:///etc/passwd", true, Navigation::block},
                    NavigationCase{"blob:https://evil.example/1234", true, Navigation::block},
                    // outside addresses: a new window never opens for them
                    NavigationCase{"https://wa.me/970599000000", true, Navigation::system_browser},
                    NavigationCase{"HTTPS://example.com", true, Navigation::system_browser},
                    NavigationCase{"http://example.com", true, Navigation::system_browser},
                    NavigationCase{"https://wa.me/970599000000", false, Navigation::by_response},
                    NavigationCase{"http://127.0.0.1:8000/backup", false, Navigation::by_response},
                    NavigationCase{"mailto:shop@example.com", false, Navigation::system_browser},
                    NavigationCase{"tel:+970599000000", true, Navigation::system_browser},
                    NavigationCase{"whatsapp://send?phone=970599000000", false, Navigation::system_browser},
                    NavigationCase{"file:///etc/passwd", false, Navigation::block},
                    NavigationCase{"javascript:alert(1)", false, Navigation::block},
                    NavigationCase{"ftp://example.com/", false, Navigation::block}),
    [](const testing::TestParamInfo<NavigationCase>& info) { return "uri" + std::to_string(info.index); });

struct ResponseCase {
  const char* uri;
  // Three adjacent bools are easy to swap in a row: whether the response is marked as a download,
  // whether it can be shown, and whether it is for the main frame.
  bool attachment, displayable, main_frame;
  ResponseAction expected;
};

void PrintTo(const ResponseCase& c, std::ostream* os) { *os << c.uri; }

class ResponsePolicy : public testing::TestWithParam<ResponseCase> {};

// A download is saved wherever it comes from; an outside page is never shown.
TEST_P(ResponsePolicy, SavesDownloadsAndShowsOnlyTheApplicationsPages) {
  const auto& c = GetParam();
  EXPECT_EQ(classify_response(c.uri, c.attachment, c.displayable, c.main_frame), c.expected) << c.uri;
}

// Either an attachment or content that cannot be displayed leads to a download, from the
// application's own addresses as well as outside ones. A displayable outside page goes to the
// system browser only from the main frame; in a subframe it is ignored, so embedded content cannot
// open browser windows.
INSTANTIATE_TEST_SUITE_P(
    Table, ResponsePolicy,
    testing::Values(ResponseCase{"kesto://app/pos", false, true, true, ResponseAction::show},
                    ResponseCase{"blob:kesto://app/1", false, true, false, ResponseAction::show},
                    ResponseCase{"blob:kesto://app/1", false, false, false, ResponseAction::download},
                    ResponseCase{"data:text/csv,a", true, true, true, ResponseAction::download},
                    ResponseCase{"http://127.0.0.1:9/backup", true, true, true, ResponseAction::download},
                    ResponseCase{"http://127.0.0.1:9/backup.zip", false, false, false, ResponseAction::download},
                    ResponseCase{"https://wa.me/9705", false, true, true, ResponseAction::system_browser},
                    ResponseCase{"https://example.com/", false, true, false, ResponseAction::ignore}),
    [](const testing::TestParamInfo<ResponseCase>& info) { return "response" + std::to_string(info.index); });

}  // namespace
}  // namespace kesto::app
