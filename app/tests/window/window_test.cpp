// The real window under a display: the embedded application, the bridge,
// the shell's commands, events, bad input, storage across runs, the order
// of the exit steps, and the road through a shop server to the signed-in
// frame with what the page asks of the shop's database on the way.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "kesto/core/result.hpp"
#include "kesto/offline/db/layout.hpp"

#include "capture_listener.hpp"
#include "cups_daemon.hpp"
#include "file_modes.hpp"
#include "shop_server.hpp"
#include "subprocess.hpp"
#include "window/window_fixture.hpp"

namespace kesto::app {
namespace {

using namespace testing_support;

// Gives the shape of a rejected call as the scenarios report it, the text and the string `type`.
// Whole objects are compared, so a missing or extra key fails too; the few answers below that
// carry no `type` are written out as literals instead.
json error(const std::string& text) { return json{{"error", text}, {"type", "string"}}; }

// Wraps a cause in the shell's wording for a bad argument. `bad("limit", "invalid value: integer
// `-1`, expected u64")` becomes "invalid args `limit` for command `harness_typed`: invalid value:
// integer `-1`, expected u64". The command name is fixed, so messages for other commands are
// spelled out in full.
std::string bad(const std::string& key, const std::string& cause) {
  return "invalid args `" + key + "` for command `harness_typed`: " + cause;
}

TEST_F(WindowTest, StartedWindowServesThePageAndAnswersItsCalls) {
  const HarnessRun r = run("ipc.js", environment());
  ASSERT_EQ(r.exit_code, 0);
  // Looking up a string key in a const json that is not an object throws, so a run that brought
  // back something else stops here and prints what it did bring.
  ASSERT_TRUE(r.result.is_object()) << r.result.dump();
  const json& x = r.result;

  // An empty path means the run left no picture. This has to end the test before the next line,
  // because `file_size` throws on a path that does not exist.
  ASSERT_FALSE(r.snapshot.empty()) << "no snapshot of the started window";
  EXPECT_GT(fs::file_size(r.snapshot), 2000u) << "a blank snapshot";
  EXPECT_EQ(x["window"]["maximized"], true);
  EXPECT_EQ(x["window"]["title"], "كستو — نقاط البيع والمحاسبة");
  EXPECT_EQ(x["restored"], json({{"width", 1366}, {"height", 820}}));
  EXPECT_EQ(x["started"], true);
  EXPECT_EQ(x["desktop"], true);
  EXPECT_EQ(x["origin"], "kesto://app");
  EXPECT_EQ(x["secure"], true);
  EXPECT_EQ(x["subtle"], true);
  EXPECT_EQ(x["locks"], true);
  EXPECT_EQ(x["lang"], "ar");
  EXPECT_EQ(x["dir"], "rtl");

  // The content type reaches the page as a header (fetch, a blob's type).
  EXPECT_EQ(x["served"], json({{"/", {200, "text/html", "text/html", true}},
                               {"/settings/print?tab=2#top", {200, "text/html", "text/html", true}},
                               {"main script", {200, "text/javascript", "text/javascript", true}},
                               {"/kesto-icon.svg", {200, "image/svg+xml", "image/svg+xml", true}},
                               {"/icons/icon-72x72.png", {200, "image/png", "image/png", true}},
                               {"/manifest.webmanifest",
                                {200, "application/octet-stream", "application/octet-stream", true}}}));

  EXPECT_EQ(x["inline"], json({{"ok", "مرحبا"}}));
  // One answer carries a fraction, Arabic text and a list mixing a number, null and a boolean, so
  // a lossy step on the way to the page and back shows up. Numbers compare by value here: 1 and
  // 1.0 are equal.
  EXPECT_EQ(x["task"], json({{"ok", {{"n", 1.5}, {"s", "نص"}, {"list", {1, nullptr, true}}}}}));
  EXPECT_EQ(x["unknown"], error("Command no_such_command not found"));
  // Command names are matched with their case: `db_open` is a real command, as the shop tests'
  // traces show, yet its upper-case spelling is answered like an unknown one.
  EXPECT_EQ(x["caseDiffering"], error("Command DB_OPEN not found"));
  EXPECT_EQ(x["realInline"], json({{"ok", "فقط اثنا عشر شيكلاً وخمس وثلاثون أغورة لا غير"}}));
  EXPECT_EQ(x["realInlineMissing"], error("invalid args `amount` for command `native_tafqeet`: command native_tafqeet "
                                          "missing required key amount"));
  EXPECT_EQ(x["realTask"], json({{"ok", "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"}}));
  // The commands answer with either `ok` or an error. Asserting on `ok` first prints the command's
  // own error text and keeps the lines below from reading into an answer that is not there.
  ASSERT_TRUE(x["feed"].contains("ok")) << x["feed"];
  EXPECT_EQ(x["feed"]["ok"]["count"], 1);
  EXPECT_EQ(x["feed"]["ok"]["results"][0]["counterparty"], "أحمد");
  EXPECT_EQ(x["feed"]["ok"]["results"][0]["amount"], "1500.00");
  EXPECT_EQ(x["feed"]["ok"]["offline_estimate"], true);
  ASSERT_TRUE(x["clientStatement"].contains("ok")) << x["clientStatement"];
  EXPECT_EQ(x["clientStatement"]["ok"]["client_name"], "سعيد");
  EXPECT_EQ(x["clientStatement"]["ok"]["transactions"].size(), 1u);
  EXPECT_EQ(x["clientStatement"]["ok"]["total_sales"], 3.0);
  ASSERT_TRUE(x["fundStatement"].contains("ok")) << x["fundStatement"];
  EXPECT_EQ(x["fundStatement"]["ok"]["pagination"]["page_size"], 200);
  EXPECT_EQ(x["fundStatement"]["ok"]["current_balance"], 0.0);
  ASSERT_TRUE(x["supplierStatement"].contains("ok")) << x["supplierStatement"];
  EXPECT_EQ(x["supplierStatement"]["ok"]["offline_estimate"], true);
  ASSERT_FALSE(x["dashboard"].contains("error")) << x["dashboard"];
  EXPECT_EQ(x["dashboard"]["keys"],
            json({"cash_flow", "chart", "client_payments", "debts", "expenses", "funds", "inventory", "offline_estimate",
                  "period", "profit", "purchases", "recent_operations", "sales", "supplier_payments", "top_debtors",
                  "top_suppliers", "trends"}));
  // The figures must agree with one another: cash 1500.00 plus credit 3.00 plus bank 0.00 is the
  // total 1503.00 over 2 sales, and the 3.00 on credit is the debt of the one client below. Money
  // is text with two decimals here, while the client statement above gives its total as the number
  // 3.0.
  EXPECT_EQ(x["dashboard"]["sales"], json({{"bank", "0.00"}, {"cash", "1500.00"}, {"count", 2}, {"credit", "3.00"},
                                           {"total", "1503.00"}}));
  EXPECT_EQ(x["dashboard"]["debts"]["clients"], json({{"count", 1}, {"total", "3.00"}}));
  // The series runs up to its newest day: the last date is 2024-05-02, a Thursday, which the last
  // label names in Arabic. Of the seven sales figures the last two are 1500.00 and 3.00, adding up
  // to the 1503.00 above.
  EXPECT_EQ(x["dashboard"]["chart"]["dates"].back(), "2024-05-02");
  EXPECT_EQ(x["dashboard"]["chart"]["labels"].back(), "الخميس");
  EXPECT_EQ(x["dashboard"]["chart"]["sales"], json({"0.00", "0.00", "0.00", "0.00", "0.00", "1500.00", "3.00"}));
  EXPECT_EQ(x["dashboard"]["newest"]["id"], "s2");
  EXPECT_EQ(x["dashboard"]["newest"]["name"], "سعيد");
  EXPECT_EQ(x["throwing"], error("command harness_throws failed: harness failure"));
  // The throwing body left its crash record for the next start's page.
  std::ifstream crashes(root_ / "data" / "app.kesto.desktop" / "pending_crashes.jsonl");
  std::string crash;
  // One JSON object stands on each line, so the record is read by line. The file stays open, and
  // the `getline` further down must find nothing more: one throwing call leaves one record.
  ASSERT_TRUE(std::getline(crashes, crash));
  // With exceptions switched off, `parse` returns a discarded value for malformed text instead of
  // throwing from the parser itself.
  const json record = json::parse(crash, nullptr, false);
  EXPECT_EQ(record["kind"], "native_crash");
  EXPECT_EQ(record["message"], "harness failure");
  // Compared up to the colon after the file name, which leaves the line number free: edits that
  // shift lines in the dispatcher do not break this test, while moving the handler to another file
  // does.
  EXPECT_TRUE(record["location"].get<std::string>().starts_with("app/src/dispatch/dispatcher.cpp:")) << crash;
  EXPECT_FALSE(std::getline(crashes, crash)) << "a second record: " << crash;
  EXPECT_EQ(x["search"], json({{"keys", {"items", "total", "took_ms"}},
                               {"itemKeys", {"barcode", "id", "is_deleted", "product_name"}},
                               {"total", 1},
                               {"tookIsFraction", true},
                               {"matchKeys", {"product", "matched_unit", "match_kind"}},
                               {"matchKind", "barcode"}}));

  const json& b = x["bad"];
  // Arguments are not coerced to the wanted type: the text "12.5" is no f64, null is no f64, and
  // the integer 1 is no boolean. A null argument and an absent one are told apart, the first by
  // its type and the second by the missing key.
  EXPECT_EQ(b["amountAsText"], error(bad("amount", R"(invalid type: string "12.5", expected f64)")));
  EXPECT_EQ(b["requiredNull"], error(bad("amount", "invalid type: null, expected f64")));
  EXPECT_EQ(b["missing"], error(bad("amount", "command harness_typed missing required key amount")));
  EXPECT_EQ(b["inBackgroundAsOne"], error(bad("inBackground", "invalid type: integer `1`, expected a boolean")));
  // Two different causes for the same u64 argument: -1 is an integer but out of range, hence
  // "invalid value", while 1.5 is not an integer at all, hence "invalid type".
  EXPECT_EQ(b["limitNegative"], error(bad("limit", "invalid value: integer `-1`, expected u64")));
  EXPECT_EQ(b["limitFraction"], error(bad("limit", "invalid type: floating point `1.5`, expected u64")));
  EXPECT_EQ(b["fine"], json({{"ok", {{"amount", 2.0}}}}));
  EXPECT_EQ(b["bytesPayload"],
            error(bad("amount", "command harness_typed expected a value for key amount but the IPC call used a bytes "
                                "payload")));
  // Just the start is compared for these two, since what follows the colon is the detail of the
  // particular parse failure. The cases after them have fixed texts and are compared whole.
  EXPECT_TRUE(b["loneSurrogate"]["error"].get<std::string>().starts_with("invalid IPC message: ")) << b["loneSurrogate"];
  EXPECT_TRUE(b["notJson"]["error"].get<std::string>().starts_with("invalid IPC message: ")) << b["notJson"];
  EXPECT_EQ(b["notText"], json({{"error", "invalid IPC message: expected a JSON text"}}));
  EXPECT_EQ(b["forgedKey"], json({{"error", "IPC message refused: missing or invalid invoke key"}}));
  EXPECT_EQ(b["missingKey"], json({{"error", "IPC message refused: missing or invalid invoke key"}}));
  EXPECT_EQ(b["deep"], error("invalid IPC message: nested deeper than 128 levels"));

  const json& s = x["shell"];
  EXPECT_EQ(s["version"], json({{"ok", "1.1.38"}}));
  // The state is read, set and read again, so the pair false then true shows that the call changed
  // the window and did not merely answer. A null under `ok` is success without a value.
  EXPECT_EQ(s["fullscreenBefore"], json({{"ok", false}}));
  EXPECT_EQ(s["setFullscreen"], json({{"ok", nullptr}}));
  EXPECT_EQ(s["fullscreenAfter"], json({{"ok", true}}));
  EXPECT_EQ(s["setFullscreenBadArg"],
            error("invalid args `value` for command `plugin:window|set_fullscreen`: invalid type: string \"yes\", "
                  "expected a boolean"));
  EXPECT_EQ(s["supportedElsewhere"], error("plugin:menu|new is not supported by this shell"));
  // The key of each entry is the command that was tried, and the refusal has to name that same
  // command, so one loop covers the whole list the scenario reports.
  for (const auto& [name, answer] : s["refused"].items())
    EXPECT_EQ(answer, error(name + " not allowed: window `main` has no permission for it")) << name;

  // One event, from a worker thread; none from the refused calls, none after unlisten.
  EXPECT_EQ(x["listenType"], "function");
  EXPECT_EQ(x["emit"], json({{"ok", nullptr}}));
  // `json::array` states the one-element list outright rather than leaving it to how nested braces
  // are read. Comparing the list whole checks the number of events together with their payload;
  // `emitted_on_main` being false shows the worker thread as the sender.
  EXPECT_EQ(x["eventsWhileListening"],
            json::array({{{"event", "kesto:harness-event"},
                          {"payload", {{"db_name", "harness"}, {"tag", "first"}, {"emitted_on_main", false}}}}}));
  EXPECT_EQ(x["eventsAfterUnlisten"], 0);
  // A thousand calls overlap, and `right` counts the ones that got their own answer. An answer
  // handed to the wrong caller would keep `count` at 1000 but lower `right`.
  EXPECT_EQ(x["concurrent"], json({{"count", 1000}, {"right", 1000}}));
  EXPECT_EQ(x["configDir"], json({{"ok", (root_ / "config" / "app.kesto.desktop").string()}}));

  // Closing the window: exit requested, then exit, then the exit steps.
  const std::string data = (root_ / "data" / "app.kesto.desktop").string();
  // Index of the first line equal to the text, or the trace's size when it is absent, which is
  // larger than any real index. A missing line on the left of a less-than check therefore fails
  // it.
  const auto at = [&](const std::string& line) {
    return std::find(r.trace.begin(), r.trace.end(), line) - r.trace.begin();
  };
  // The minimum keeps the start iterator inside the trace: a run that broke off after 5 lines
  // gives a tail of 5, which then fails the comparison, instead of reaching in front of the first
  // element.
  const std::vector<std::string> tail(r.trace.end() - std::min<std::ptrdiff_t>(8, std::ssize(r.trace)), r.trace.end());
  // `step:session_end` is expected twice, once when the exit is requested and again after the
  // windows are gone, so ending the session has to tolerate being run a second time. The runtime's
  // own step comes after both.
  EXPECT_EQ(tail, (std::vector<std::string>{"scenario:done", "run:exit_requested", "step:session_end", "run:exit",
                                            "windows:left 0", "step:session_end", "step:at_exit runtime",
                                            "process:exit 0"}));
  // Read with the next check, this puts the session's start after the window is ready and before
  // the script finishes. The second check also fails if the start line is absent, because `at`
  // would then give the trace's size.
  EXPECT_LT(at("run:ready"), at("step:session_start " + data + " 1.1.38"));
  EXPECT_LT(at("step:session_start " + data + " 1.1.38"), at("scenario:done"));
}

TEST_F(WindowTest, ThePagePrintsAReceiptOverTcpAndListsTheSpoolersQueues) {
  CupsDaemon cups;
  CaptureListener printer;
  // Both queues point at the same listener, and they are added in the order receipts, invoices.
  // The list expected from the page has them the other way round, by name.
  cups.add_queue("receipts", "socket://127.0.0.1:" + std::to_string(printer.port()));
  cups.add_queue("invoices", "socket://127.0.0.1:" + std::to_string(printer.port()));
  auto env = environment();
  // The CUPS client library takes its server from this variable, which keeps the run on the test's
  // own spooler and away from queues installed on the machine.
  env["CUPS_SERVER"] = cups.server();
  const HarnessRun r = run("print.js", env, {"port=" + std::to_string(printer.port())});
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.result["tcp"], json({{"ok", nullptr}}));
  EXPECT_EQ(r.result["printers"], json({{"ok", {"invoices", "receipts"}}}));
  // The listener receives on its own side of the connection, so the page's answer alone does not
  // prove that the bytes were taken in. The test waits up to ten seconds for one delivery.
  const auto deliveries = printer.wait_for_deliveries(1, std::chrono::seconds(10));
  ASSERT_EQ(deliveries.size(), 1u);
  std::string receipt;
  // The page reports the receipt as a list of byte numbers, and casting rebuilds the raw bytes: 27
  // becomes the escape byte, and values above 127 keep their bit pattern in a `char`. The
  // comparison below is thus byte for byte, not one of decoded text.
  for (const auto& byte : r.result["receipt"]) receipt += static_cast<char>(byte.get<int>());
  EXPECT_EQ(deliveries[0], receipt);
}

TEST_F(WindowTest, LocalStorageSurvivesARestart) {
  const auto env = environment();
  // A data folder left open to others, and the usual umask of a desktop
  // account: the web view's storage (with the sign-in tokens) stays private.
  const fs::path data = root_ / "data" / "app.kesto.desktop";
  fs::create_directories(data);
  fs::permissions(data, static_cast<fs::perms>(0775));
  // The umask is inherited by the processes started from here. With 022, a plainly created file
  // would be readable by group and others, so the modes checked at the end must come from the
  // application narrowing them itself.
  const mode_t user_umask = ::umask(022);
  const HarnessRun first = run("storage.js", env);
  ASSERT_EQ(first.exit_code, 0);
  // Nothing is stored at the first start, which proves that the value seen by the second run was
  // left by the first and not by the scenario setting it before reading.
  EXPECT_EQ(first.result["stored"], nullptr);
  // The same environment leads to the same folders, so this run is a restart of the first one and
  // not a fresh installation.
  const HarnessRun second = run("storage.js", env);
  ::umask(user_umask);
  ASSERT_EQ(second.exit_code, 0);
  EXPECT_EQ(second.result["stored"], "kept-kesto://app");
  EXPECT_TRUE(fs::is_directory(data / "webview"));
  EXPECT_TRUE(fs::is_directory(data / "webview-cache"));
  // Comparing with an empty list, rather than checking a flag, makes a failure print the entries
  // that are open to others.
  EXPECT_EQ(not_owner_only(data), std::vector<std::string>{});
}

TEST_F(WindowTest, WithoutHomeOrXdgTheAppStillWorks) {
  // `display_environment()` stands in for the usual `environment()`, and the error expected below
  // shows the difference: neither XDG_CONFIG_HOME nor HOME is set. Asking for the folder must fail
  // with a message while the other calls go on working.
  auto env = display_environment();
  const HarnessRun r = run("ipc.js", env);
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.result["configDir"],
            error("failed to resolve app config directory: neither XDG_CONFIG_HOME nor HOME is set to an absolute path"));
  EXPECT_EQ(r.result["inline"], json({{"ok", "مرحبا"}}));
  EXPECT_EQ(r.result["concurrent"]["right"], 1000);
  // No data folder: no session steps, but the exit steps still run.
  for (const auto& line : r.trace) EXPECT_FALSE(line.starts_with("step:session")) << line;
  EXPECT_NE(std::find(r.trace.begin(), r.trace.end(), "step:at_exit runtime"), r.trace.end());
}

TEST_F(WindowTest, AContextThatCannotBeBuiltEndsWithCode101) {
  auto env = environment();
  env["KESTO_HARNESS_FAIL_CONTEXT"] = "1";
  const HarnessRun r = run("storage.js", env);
  EXPECT_EQ(r.exit_code, 101);
  // The exit line is the whole trace: the window never became ready and no session was started, so
  // neither the session's end nor the runtime's exit step may appear.
  EXPECT_EQ(r.trace, std::vector<std::string>{"process:exit 101"});
}

TEST_F(WindowTest, TheProgramEndsWithCodeZeroOnSigterm) {
  // This starts the program itself, not the harness, so there is no scenario and no trace to read;
  // the exit code is what the test can judge by.
  const pid_t pid = start_process({KESTO_EXECUTABLE}, environment());
  // Long enough for the window and the page to come up.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  int status = 0;
  // With WNOHANG, `waitpid` returns 0 while the child still runs. Had it ended, the call would
  // collect it and return its pid, and the assertion stops the test before a signal goes to a pid
  // that may already belong to another process.
  ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "ended before the signal";
  kill(pid, SIGTERM);
  // A process killed by a signal is reported as 128 plus its number, as the crash test further
  // down relies on, which would be 143 for SIGTERM. Zero therefore means the program took the
  // signal and left by its normal exit.
  EXPECT_EQ(wait_process(pid, std::chrono::seconds(30)), 0);
}

// The calls of the database commands up to the end of the scenario. Task
// bodies note themselves on a worker thread, so their lines may come after
// later lines of the main thread.
std::vector<std::string> database_calls(const std::vector<std::string>& trace) {
  // Keeps the trace's order, so `front()` is the first database call of the run. Stopping at
  // `scenario:done` leaves out what closing the window calls, which would otherwise mix with the
  // calls the page made while it was in use.
  std::vector<std::string> calls;
  for (const auto& line : trace) {
    if (line == "scenario:done") break;
    if (line.starts_with("call:db_")) calls.push_back(line);
  }
  return calls;
}

// An absent line gives the trace's size, not -1, so a less-than check is conclusive when its
// right-hand line is known to be there.
std::ptrdiff_t position(const std::vector<std::string>& trace, const std::string& line) {
  return std::find(trace.begin(), trace.end(), line) - trace.begin();
}

TEST_F(WindowTest, TheDesktopRoadThroughAShopKeepsItsDatabaseShort) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  ShopServer shop;
  const auto started = shop.start();
  ASSERT_TRUE(started) << started.error();
  const std::string host = shop.host();
  // The database is named after the shop's address with dots and the colon turned into
  // underscores: a server on port 8000 gives `kesto_web_127_0_0_1_8000.db`. Host and port are both
  // part of it, so two shops on one machine do not share a file.
  const std::string db_file = "kesto_web_127_0_0_1_" + std::to_string(shop.port()) + ".db";
  const std::string shop_name = "متجر كستو التجريبي";
  const auto env = environment();

  const HarnessRun first = run("shop_road.js", env, {"shop=" + host, "shopName=" + shop_name});
  ASSERT_EQ(first.exit_code, 0);
  const json& x = first.result;
  // The scenario reports its own breakdown under `failed`. Checking it first shows the script's
  // reason instead of a row of mismatches about values it never got to set.
  ASSERT_TRUE(x.is_object() && !x.contains("failed")) << x.dump(2);
  EXPECT_EQ(x["startPath"], "/select-shop");
  EXPECT_EQ(x["login"], json({{"path", "/login"}, {"shopName", shop_name}, {"shopHost", host}}));
  EXPECT_EQ(x["storedHost"], host);
  EXPECT_EQ(x["landed"],
            json({{"path", "/dashboard"}, {"role", "admin"}, {"user", "سامر الإداري"}, {"shopName", shop_name}}));
  EXPECT_EQ(x["visibility"], json({"hidden", "visible", "hidden", "visible"}));
  EXPECT_EQ(x["dir"], "rtl");
  ASSERT_FALSE(first.ended.empty()) << "no snapshot of the signed-in window";
  EXPECT_GT(fs::file_size(first.ended), 2000u) << "a blank snapshot";

  // The window's page signed in at the shop itself, from its own origin,
  // keeping the refresh token without the cookie marker.
  json logins = json::array();
  // The page's origin differs from the shop's, so the web view may send an OPTIONS request to the
  // same path before the real one. Counting POST requests alone keeps such a preflight from
  // looking like a second sign-in.
  for (const auto& request : shop.requests("/api/auth/login/"))
    if (request["method"] == "POST") logins.push_back(request);
  ASSERT_EQ(logins.size(), 1u) << logins.dump(2);
  EXPECT_EQ(logins[0]["origin"], "kesto://app");
  EXPECT_EQ(logins[0]["host"], host);
  EXPECT_EQ(logins[0]["refresh_cookie_header"], nullptr);
  EXPECT_EQ(logins[0]["status"], 200);

  // The start checked the database of the shop chosen so far (none yet);
  // choosing the shop opened its database for the page's local store (and
  // for the mirror's driver once signed in); two hides within half a minute
  // made one passive checkpoint, of that shop.
  const std::string shop_db = "sqlite:" + db_file;
  // Trace lines are compared as exact text, including the order of the keys. For a shop on port
  // 8000 this is `call:db_wal_checkpoint
  // {"dbName":"sqlite:kesto_web_127_0_0_1_8000.db","truncate":false}`; a truncating checkpoint
  // would be a different line and would not be counted.
  const std::string passive = R"(call:db_wal_checkpoint {"dbName":")" + shop_db + R"(","truncate":false})";
  const auto calls = database_calls(first.trace);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), R"(call:db_health_check {"dbName":"sqlite:kesto_web_unset.db"})");
  EXPECT_EQ(std::ranges::count(calls, passive), 1);
  EXPECT_GE(std::ranges::count(calls, R"(call:db_open {"dbName":")" + shop_db + R"("})"), 1);
  // The one call allowed to name the placeholder database is the health check just seen at the
  // front. A second would mean that the page went on using it after the shop was chosen.
  EXPECT_EQ(std::ranges::count_if(calls, [](const std::string& c) { return c.find("kesto_web_unset.db") != std::string::npos; }), 1);
  // Two hides against the single checkpoint counted above show that the second hide was held back.
  // Since both lines are known to be present, the next check really compares their order.
  EXPECT_EQ(std::ranges::count(first.trace, "window:hidden"), 2);
  EXPECT_LT(position(first.trace, "window:hidden"), position(first.trace, passive));

  // The exit closed the shop's database: nothing is left in its log.
  const fs::path config = root_ / "config" / "app.kesto.desktop";
  EXPECT_TRUE(fs::exists(config / db_file));
  // SQLite removes the `-wal` and `-shm` files when the last connection to a database closes
  // properly. Finding either one here would mean that a connection was still open when the process
  // ended.
  EXPECT_FALSE(fs::exists(config / (db_file + "-wal")));
  EXPECT_FALSE(fs::exists(config / (db_file + "-shm")));

  // The next start finds the shop and the session (on the entry screen, the
  // till), and checks that shop's database before anything else touches it;
  // every later call (the till's catalogue, the drain, the mirror) names
  // that shop's database only.
  const HarnessRun second = run("shop_restart.js", env);
  ASSERT_EQ(second.exit_code, 0);
  EXPECT_EQ(second.result["path"], "/");
  EXPECT_EQ(second.result["role"], "admin");
  const auto again = database_calls(second.trace);
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again.front(), R"(call:db_health_check {"dbName":")" + shop_db + R"("})");
  for (const auto& call : again) EXPECT_NE(call.find(R"("dbName":")" + shop_db + R"(")"), std::string::npos) << call;

  // Signed in, the page loads the shop's mirror and hears its progress.
  json statements = json::array();
  // Builds the mirror's tables from the application's own layout, one `{sql, params}` object per
  // statement with an empty parameter list, so the scenario cannot drift from the real schema.
  // Scenario parameters are `key=value` text, hence the dump when it is passed on.
  for (const auto& table : offline::db::layout::local_layout().mirror_tables)
    for (const auto& sql : offline::db::layout::mirror_table_statements(table)) statements.push_back({{"sql", sql}, {"params", json::array()}});
  const HarnessRun synced = run("shop_sync.js", env, {"db=" + shop_db, "statements=" + statements.dump()});
  ASSERT_EQ(synced.exit_code, 0);
  // The page's own mirror sync loaded the mirror at the sign-in already, so
  // this bootstrap goes on from there and applies what is new since.
  const json expected = {{"mode", "bootstrap"}, {"authExpired", false}, {"firstEvent", "bootstrapping"},
                         {"lastEvents", {"anchors", "ready", "changed:bootstrap"}}, {"clients", shop.control("GET", "mirror")["counts"]["clients.Client"]}};
  // Goes through the expected keys alone, so other keys of the result, such as `applied`, do not
  // matter here and each mismatch is reported under its own name.
  for (const auto& [key, value] : expected.items()) EXPECT_EQ(synced.result[key], value) << key << ": " << synced.result.dump(2);
  // How much is left to apply depends on how far the page's own sync had come, so a range is
  // checked and not one number. At least one change must arrive, or the bootstrap would have had
  // nothing to show.
  EXPECT_GE(synced.result["applied"].get<int>(), 1) << synced.result.dump(2);
  EXPECT_LE(synced.result["applied"].get<int>(), 39) << synced.result.dump(2);

  // The program itself does the same: its start opens the shop's database
  // (the health check is the only call that does), and its exit closes it.
  const pid_t kesto = start_process({KESTO_EXECUTABLE}, env);
  // The log file appears once the database is open and written to, which makes it the sign to wait
  // for in a program that leaves no trace here. Polling stops as soon as it exists and gives up
  // after 20 seconds.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(config / (db_file + "-wal")) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // An expectation and not an assertion: the test has to go on to the signal and the wait below
  // even when this fails, or the started program would be left running.
  EXPECT_TRUE(fs::exists(config / (db_file + "-wal"))) << "the program never opened the shop's database";
  kill(kesto, SIGTERM);
  EXPECT_EQ(wait_process(kesto, std::chrono::seconds(30)), 0);
  EXPECT_FALSE(fs::exists(config / (db_file + "-wal")));
  EXPECT_FALSE(fs::exists(config / (db_file + "-shm")));
}

// The damaged database stays where it is when the recovery folder cannot be
// made: the page says the local copy is damaged and reads nothing of it.
TEST_F(WindowTest, ADamagedLocalCopyThatCouldNotBeMovedAsideIsToldAndLeftUnread) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  const auto env = environment();
  const fs::path config = root_ / "config" / "app.kesto.desktop";
  const fs::path data = root_ / "data" / "app.kesto.desktop";
  fs::create_directories(config);
  fs::create_directories(data);
  // A run of one letter has no SQLite header, so the file cannot be opened as a database. Keeping
  // the content in a variable allows the byte-for-byte comparison at the end.
  const std::string damaged(10000, 'k');
  std::ofstream(config / "kesto_web_unset.db", std::ios::binary) << damaged;
  // A plain file under the folder's name makes creating that folder fail, whatever rights the test
  // runs with. Both streams are temporaries, closed at the end of their statements, so the content
  // is on disk before the window starts.
  std::ofstream(data / "recovery") << "a file where the recovery folder goes";

  const HarnessRun r = run("damaged_copy.js", env);
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.result["title"], "نسخة البيانات المحلية على هذا الجهاز تالفة") << r.result.dump(2);
  EXPECT_NE(r.result["detail"].get<std::string>().find("تعذّر نقل الملف التالف جانباً"), std::string::npos);
  ASSERT_FALSE(r.ended.empty()) << "no snapshot of the window";
  const auto calls = database_calls(r.trace);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), R"(call:db_health_check {"dbName":"sqlite:kesto_web_unset.db"})");
  for (const auto& call : calls) {
    // Calls for other databases are passed over. For the damaged one, a health check and a close
    // are allowed; an open, a query or a write would mean that the page tried to work with it.
    if (call.find("kesto_web_unset.db") == std::string::npos) continue;
    EXPECT_TRUE(call.starts_with("call:db_health_check") || call.starts_with("call:db_close")) << call;
  }
  std::ifstream left(config / "kesto_web_unset.db", std::ios::binary);
  // The file has to hold the same 10000 bytes as before, which rules out that it was replaced by a
  // fresh database, cut short or written to.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(left), {}), damaged);
}

TEST_F(WindowTest, ANoteRemovedOfflineWaitsInTheOutboxWithItsJournal) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  ShopServer shop;
  const auto env = environment();
  // An ASSERT inside a helper leaves just the helper. This macro passes the failure on and ends
  // the test, so nothing below runs without a signed-in session. The database name is built after
  // it because it contains the shop's port.
  ASSERT_NO_FATAL_FAILURE(sign_in_at_the_demo_shop(shop, env));

  const std::string db = "sqlite:kesto_web_127_0_0_1_" + std::to_string(shop.port()) + ".db";
  const HarnessRun queued = run("outbox_queue.js", env, {"control=" + shop.host(), "dbName=" + db});
  ASSERT_EQ(queued.exit_code, 0);
  const json& x = queued.result;
  ASSERT_FALSE(x.contains("failed")) << x.dump(2);
  ASSERT_EQ(x["queue"].size(), 1u) << x.dump(2);
  const json& job = x["queue"][0];
  EXPECT_EQ(job["type"], "note_delete");
  EXPECT_EQ(job["status"], "pending");
  EXPECT_EQ(job["http_method"], "POST");
  // `payload_json` is a text column holding JSON, so it is parsed a second time. The request body
  // and the queue row must carry the same `client_uuid`, which ties what is sent to the job it
  // belongs to.
  const json payload = json::parse(job["payload_json"].get<std::string>());
  EXPECT_EQ(payload["client_uuid"], job["client_uuid"]);
  // The journal row was written in the same batch, holding the whole job.
  ASSERT_EQ(x["journal"].size(), 1u) << x.dump(2);
  EXPECT_EQ(x["journal"][0]["job_id"], job["id"]);
  EXPECT_EQ(x["journal"][0]["status"], "pending");
  const json whole = json::parse(x["journal"][0]["payload_json"].get<std::string>());
  EXPECT_EQ(whole["client_uuid"], job["client_uuid"]);
  EXPECT_EQ(whole["entity_id"], job["entity_id"]);
  // The schema version of the local database, written as a literal: a migration that raises
  // SQLite's `user_version` has to change this line as well.
  EXPECT_EQ(x["version"]["user_version"], 19);
  EXPECT_TRUE(shop.requests("/api/notes/*/remove/").empty() || shop.requests("/api/notes/*/remove/")[0]["status"] == 0);
}

TEST_F(WindowTest, ASaleMadeOfflineAtTheTillReachesTheServerOnceWithItsSerial) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  ShopServer shop;
  const auto env = environment();
  ASSERT_NO_FATAL_FAILURE(sign_in_at_the_demo_shop(shop, env));

  const std::string db = "sqlite:kesto_web_127_0_0_1_" + std::to_string(shop.port()) + ".db";
  const HarnessRun sold = run("till_offline_sale.js", env, {"control=" + shop.host(), "dbName=" + db});
  ASSERT_EQ(sold.exit_code, 0);
  const json& x = sold.result;
  ASSERT_FALSE(x.contains("failed")) << x.dump(2);
  EXPECT_TRUE(x["localNumber"].get<std::string>().starts_with("INV-")) << x.dump(2);
  ASSERT_EQ(x["queue"].size(), 1u) << x.dump(2);
  // The payload links three things checked here: the job through `client_uuid`, the number the
  // till gave the sale while offline, and the amount as text with two decimals.
  const json payload = json::parse(x["queue"][0]["payload_json"].get<std::string>());
  EXPECT_EQ(payload["client_uuid"], x["queue"][0]["client_uuid"]);
  EXPECT_EQ(payload["local_receipt_number"], x["localNumber"]);
  EXPECT_EQ(payload["amount"], "12.50");
  // Sent once: one sale at the server, with the serial the till now shows, and the outbox empty.
  const json sales = shop.control("GET", "documents?collection=sales");
  // Exactly one sale may exist at the server. A retry that stored the sale again would give two,
  // even if the till showed the right serial and its outbox was empty.
  ASSERT_EQ(sales.size(), 1u) << sales.dump(2);
  EXPECT_EQ(sales[0]["client_uuid"], payload["client_uuid"]);
  EXPECT_EQ(sales[0]["serial"], x["serverNumber"]);
  EXPECT_EQ(x["left"], 0);
}

TEST_F(WindowTest, AClearingSaleMadeOfflineKeepsItsPictureInTheBlobStoreUntilItIsSentWithIt) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  ShopServer shop;
  const auto env = environment();
  ASSERT_NO_FATAL_FAILURE(sign_in_at_the_demo_shop(shop, env));
  // The sale depends on both settings, clearing among the payment methods and pictures allowed on
  // receipts, so they are set at the server before the scenario runs. A null answer ends the test
  // here.
  ASSERT_FALSE(shop.control("PATCH", "store-settings", {
      {"enabled_payment_methods", {"cash", "card", "bank_transfer", "credit", "mixed", "clearing"}},
      {"media_permissions", {{"allow_product_images", true}, {"allow_invoice_images", false}, {"allow_receipt_images", true}}},
  }).is_null());

  const std::string db = "sqlite:kesto_web_127_0_0_1_" + std::to_string(shop.port()) + ".db";
  const HarnessRun sold = run("till_clearing_picture.js", env, {"control=" + shop.host(), "dbName=" + db});
  ASSERT_EQ(sold.exit_code, 0);
  const json& x = sold.result;
  ASSERT_FALSE(x.contains("failed")) << x.dump(2);
  // Queued: the sale without the picture, the picture a file of the job in the blob store.
  const json payload = json::parse(x["job"]["payload_json"].get<std::string>());
  EXPECT_FALSE(payload.contains("clearing_receipt_image"));
  EXPECT_EQ(payload["payment_type"], "clearing");
  ASSERT_EQ(x["files"].size(), 1u) << x.dump(2);
  EXPECT_EQ(x["files"][0]["field"], "clearing_receipt_image");
  EXPECT_EQ(x["files"][0]["filename"], "notice.png");
  // The same 8 bytes are expected again on the server's attachment below, so a picture cut short
  // or padded between the blob store and the upload is noticed.
  EXPECT_EQ(x["files"][0]["size_bytes"], 8);
  EXPECT_FALSE(x["files"][0]["blob_path"].get<std::string>().empty());
  // Sent once, with its picture, and the file gone with the job.
  const json sales = shop.control("GET", "documents?collection=sales");
  ASSERT_EQ(sales.size(), 1u) << sales.dump(2);
  EXPECT_EQ(sales[0]["serial"], x["serverNumber"]);
  ASSERT_EQ(sales[0]["attachments"].size(), 1u) << sales.dump(2);
  EXPECT_EQ(sales[0]["attachments"][0]["field"], "clearing_receipt_image");
  EXPECT_EQ(sales[0]["attachments"][0]["size"], 8);
  EXPECT_EQ(x["filesLeft"].size(), 0u);
}

TEST_F(WindowTest, ThePageLoadsTheMirrorNativelyAndSendsItsOutboxThroughTheNativePush) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  ShopServer shop;
  const auto env = environment();
  ASSERT_NO_FATAL_FAILURE(sign_in_at_the_demo_shop(shop, env));
  const std::string db = "sqlite:kesto_web_127_0_0_1_" + std::to_string(shop.port()) + ".db";
  const HarnessRun round = run("sync_round.js", env, {"dbName=" + db});
  ASSERT_EQ(round.exit_code, 0);
  const json& x = round.result;
  ASSERT_FALSE(x.contains("failed")) << x.dump(2);
  EXPECT_EQ(x["level"], "ready");
  EXPECT_EQ(x["percent"], "100");
  // More than zero and not a fixed number, since the count comes from the shop's own demo data.
  // Together with the recorded bootstrap request below, it shows that the clients came from the
  // server.
  EXPECT_GT(x["mirroredClients"].get<int>(), 0);
  EXPECT_FALSE(shop.requests("/api/v2/mobile-sync/bootstrap/").empty());
  // The client alone (the sales name it), then the two sales: each once, under its server id.
  const json clients = shop.control("GET", "documents?collection=clients");
  int created = 0;
  std::string client_id;
  // Ids may arrive as text or as numbers. Text is taken as it is and other values are dumped, so
  // 17 and "17" both become `17`; dumping the text too would add quotes and the two would not
  // match.
  const auto text = [](const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); };
  // Finds the client by the id it was given on the device and keeps the id the server assigned.
  // Counting the matches rather than stopping at the first shows whether the client was created
  // twice.
  for (const auto& c : clients) if (c["local_id"] == "5b2c3d4e-6f70-4a81-9b2c-3d4e5f6a7b8c") { ++created; client_id = text(c["id"]); }
  EXPECT_EQ(created, 1) << clients.dump(2);
  int sales = 0;
  const json all_sales = shop.control("GET", "documents?collection=sales");
  // Sales are matched by the server's id of the client, not the local one. A sale sent before its
  // client, or with the local id left in it, would not be counted, and the total would fall short
  // of 2.
  for (const auto& sale : all_sales) if (text(sale["client"]) == client_id) ++sales;
  EXPECT_EQ(sales, 2) << all_sales.dump(2);
  // Each sent job's journal row is marked, so a restart never queues it again.
  for (const auto& row : x["journal"]) EXPECT_EQ(row["status"], "synced") << x.dump(2);
}

TEST_F(WindowTest, TheSignInSealsItsVaultWithWebCryptoOnTheSecureScheme) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  ShopServer shop;
  const auto env = environment();
  ASSERT_NO_FATAL_FAILURE(sign_in_at_the_demo_shop(shop, env));
  const HarnessRun sealed = run("vault_crypto.js", env);
  ASSERT_EQ(sealed.exit_code, 0);
  const json& x = sealed.result;
  ASSERT_FALSE(x.contains("failed")) << x.dump(2);
  EXPECT_EQ(x["scheme"], "kesto://app");
  EXPECT_EQ(x["secure"], true);
  EXPECT_EQ(x["subtle"], true);
  // A record sealed by the script's fall-back would say "hmac-stream".
  EXPECT_EQ(x["mode"], "aes-gcm");
  // The vault's key names the shop and the account. With a server on port 8000 it ends in
  // `127_0_0_1_8000::pwd:admin`, so the same user name at another shop gets a separate vault.
  EXPECT_EQ(x["key"], "kesto_auth_vault_v2::vault::127_0_0_1_" + std::to_string(shop.port()) + "::pwd:admin");
  EXPECT_EQ(x["sessionKeys"], 0);
}

// Polls `ready` every 50 ms for at most `limit`.
template <class Ready>
bool wait_until(Ready ready, std::chrono::seconds limit = std::chrono::seconds(30)) {
  // The condition is tried before the clock, so one that already holds returns at once without
  // sleeping. The steady clock keeps the limit right when the system time is changed during the
  // wait.
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The messages of the error reports the shop server received.
std::vector<std::string> report_messages(const ShopServer& shop) {
  std::vector<std::string> messages;
  const json requests = shop.requests("/api/app-update/report-error/");
  // An answer that is not a list counts as no reports, so pollers simply try again. In the loop,
  // `is_object` comes before the key lookup because looking up a key in a const value of another
  // type throws.
  if (!requests.is_array()) return messages;
  for (const auto& request : requests)
    if (request["method"] == "POST" && request["body"].is_object() && request["body"]["message"].is_string())
      messages.push_back(request["body"]["message"]);
  return messages;
}

bool has_report(const ShopServer& shop, const std::string& message) {
  // True for exactly one matching report. A message sent twice fails just like one not sent, which
  // is how the crash test checks that a death is reported once; a poll on it cannot succeed after
  // a duplicate.
  return std::ranges::count(report_messages(shop), message) == 1;
}

json read_json_file(const fs::path& file) {
  std::ifstream in(file);
  // A missing file gives null, and one caught half written gives a discarded value. Neither is an
  // object, so a poller that checks `is_object` takes both as not ready yet.
  return in ? json::parse(in, nullptr, false) : json();
}

std::vector<json> crash_records(const fs::path& file) {
  std::vector<json> records;
  std::ifstream in(file);
  // A line that cannot be parsed still becomes an entry, a discarded one, so damaged records count
  // towards the size the test compares. A missing file gives an empty list.
  for (std::string line; std::getline(in, line);) records.push_back(json::parse(line, nullptr, false));
  return records;
}

// A till that dies (killed, aborted from outside, aborting itself) is
// reported once at the next start with the screen it was on; one hidden
// when it died, or closed normally, is not.
TEST_F(WindowTest, AnUncleanExitIsReportedAtTheNextStartWithItsRoute) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  ShopServer shop;
  const auto started = shop.start();
  ASSERT_TRUE(started) << started.error();
  const auto env = environment();
  const fs::path data = root_ / "data" / "app.kesto.desktop";
  const fs::path sentinel = data / "session_running.json";
  const fs::path crash_file = data / "pending_crashes.jsonl";

  const HarnessRun road = run("shop_road.js", env, {"shop=" + shop.host(), "shopName=متجر كستو التجريبي"});
  ASSERT_EQ(road.exit_code, 0);
  ASSERT_FALSE(road.result.contains("failed")) << road.result.dump(2);
  EXPECT_FALSE(fs::exists(sentinel)) << "a normal close left the sentinel";

  // Starts the harness on crash_wait.js without waiting for it.
  int runs = 0;
  // Gives each run its own output folder through the counter and returns the pid at once. The
  // caller has to collect the process with `wait_process`, and has to do so before the next start,
  // since the runs share one data folder.
  const auto start = [&](const std::string& route, const std::string& mode) {
    const fs::path out = root_ / ("crash-run-" + std::to_string(++runs));
    return start_process({KESTO_WINDOW_HARNESS, (kScenarios / "crash_wait.js").string(), out.string(), "route=" + route,
                          "mode=" + mode},
                         env);
  };
  const auto sentinel_shows = [&](const std::string& route, bool in_background) {
    const json now = read_json_file(sentinel);
    return now.is_object() && now["last_route"] == route && now["in_background"] == in_background;
  };

  // Killed on a screen opened with a query part.
  pid_t till = start("/operations?from=2026-01-01#top", "wait");
  // The sentinel keeps the path alone: `/operations?from=2026-01-01#top` is recorded as
  // `/operations`, so the filters a user had typed do not travel in the report. Waiting for it
  // ensures that the kill comes after the route was written.
  EXPECT_TRUE(wait_until([&] { return sentinel_shows("/operations", false); })) << read_json_file(sentinel);
  kill(till, SIGKILL);
  // SIGKILL cannot be caught, so the process leaves no crash record; the sentinel that stays
  // behind is the next start's one clue. The code is 128 + 9 = 137.
  EXPECT_EQ(wait_process(till, std::chrono::seconds(30)), 128 + SIGKILL);

  // The next start reports it; this one is then aborted from outside.
  till = start("/suppliers?page=2", "wait");
  // Both conditions are needed before the next signal: the previous death has been reported, and
  // the sentinel already shows this run's screen. Killing earlier could lose the report or leave
  // the old route in the file.
  EXPECT_TRUE(wait_until([&] {
    return has_report(shop, "Unclean exit on route /operations (linux)") && sentinel_shows("/suppliers", false);
  })) << json(report_messages(shop)).dump();
  kill(till, SIGABRT);
  EXPECT_EQ(wait_process(till, std::chrono::seconds(30)), 128 + SIGABRT);
  const auto after_abort = crash_records(crash_file);
  // Unlike SIGKILL, SIGABRT can be handled, and its handler writes the record before the process
  // ends with 128 + 6 = 134. One record, not two, because the killed run before it could not write
  // any.
  ASSERT_EQ(after_abort.size(), 1u);
  EXPECT_EQ(after_abort[0]["kind"], "native_crash");
  EXPECT_EQ(after_abort[0]["message"], "fatal signal SIGABRT (aborted)");

  // Both are reported at the next start, which then aborts on its main thread.
  till = start("/clients-page?q=سامر", "abort");
  EXPECT_EQ(wait_process(till, std::chrono::seconds(60)), 128 + SIGABRT);
  EXPECT_TRUE(has_report(shop, "Unclean exit on route /suppliers (linux)")) << json(report_messages(shop)).dump();
  // This has to be checked before another start: the abort just seen leaves a record with the same
  // text, and once that is reported too the message would be there twice and `has_report` would
  // turn false.
  EXPECT_TRUE(has_report(shop, "Native crash: fatal signal SIGABRT (aborted)")) << json(report_messages(shop)).dump();
  const auto after_own_abort = crash_records(crash_file);
  // Still one record although two runs have aborted by now, so the first was taken out of the file
  // when it was reported. A record left in place would be sent again at a later start.
  ASSERT_EQ(after_own_abort.size(), 1u);
  EXPECT_EQ(after_own_abort[0]["message"], "fatal signal SIGABRT (aborted)");
  EXPECT_TRUE(sentinel_shows("/clients-page", false)) << read_json_file(sentinel);

  // Reported at the next start, which is hidden and then killed.
  till = start("/suppliers/new?copy=4", "hide");
  // The same wait as before, but the sentinel must now say that the window is in the background.
  // That flag is what separates this death from the first one, which was also a SIGKILL.
  EXPECT_TRUE(wait_until([&] {
    return has_report(shop, "Unclean exit on route /clients-page (linux)") && sentinel_shows("/suppliers/new", true);
  })) << json(report_messages(shop)).dump() << read_json_file(sentinel);
  kill(till, SIGKILL);
  EXPECT_EQ(wait_process(till, std::chrono::seconds(30)), 128 + SIGKILL);

  // A run hidden when it died leaves no record; a normal close no sentinel.
  const HarnessRun last = run("crash_wait.js", env, {"route=/", "mode=settle"});
  EXPECT_EQ(last.exit_code, 0);
  EXPECT_FALSE(last.result.contains("failed")) << last.result.dump(2);
  // Looks for the route in every message received, whatever its wording, so a report about the
  // hidden run in another form would also be found.
  for (const auto& message : report_messages(shop)) EXPECT_EQ(message.find("/suppliers/new"), std::string::npos) << message;
  EXPECT_FALSE(fs::exists(sentinel));
  // The last run reported and removed the remaining crash record, and its normal close removed the
  // sentinel, so the next start would have nothing to tell.
  EXPECT_FALSE(fs::exists(crash_file));
}

TEST_F(WindowTest, TheThemeSurvivesARestartAndAShopSwitchShowsTheNewShopsCurrencies) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  ShopServer shop;
  const auto started = shop.start();
  ASSERT_TRUE(started) << started.error();
  const auto env = environment();
  const HarnessRun road = run("shop_road.js", env, {"shop=" + shop.host(), "shopName=متجر كستو التجريبي"});
  ASSERT_EQ(road.exit_code, 0);
  ASSERT_FALSE(road.result.contains("failed")) << road.result.dump(2);

  const HarnessRun set = run("display_theme.js", env, {"mode=set", "theme=dark-nature"});
  ASSERT_EQ(set.exit_code, 0);
  ASSERT_FALSE(set.result.contains("failed")) << set.result.dump(2);
  EXPECT_EQ(set.result["theme"], "dark-nature");
  EXPECT_EQ(set.result["stored"], "dark-nature");
  // The theme is passed empty here, so the `dark-nature` seen by this new process can come from
  // nowhere but what the previous run stored.
  const HarnessRun read = run("display_theme.js", env, {"mode=read", "theme="});
  ASSERT_EQ(read.exit_code, 0);
  // The next start paints the stored theme, with its page colour for the window.
  EXPECT_EQ(read.result["theme"], "dark-nature") << read.result.dump(2);
  EXPECT_EQ(read.result["themeColor"], "#0C1410");

  // The branch shop keeps its books in JOD: after the switch, no rate of the
  // first shop is left, and its own rate converts into three decimals.
  const std::string branch = "localhost:" + std::to_string(shop.port());
  const HarnessRun sw = run("shop_switch.js", env, {"other=" + branch, "user=admin", "password=branch1234"});
  ASSERT_EQ(sw.exit_code, 0);
  const json& x = sw.result;
  ASSERT_FALSE(x.contains("failed")) << x.dump(2);
  EXPECT_EQ(x["first"]["rates"], json({{"USD", "3.65"}, {"JOD", "5.15"}}));
  EXPECT_EQ(x["shopName"], "فرع الخليل");
  // The whole object is compared, so a JOD rate left over from the first shop would fail. With the
  // branch's rate, 100.00 dollars are 100 × 0.709 = 70.900, shown with the three decimals of the
  // dinar.
  EXPECT_EQ(x["second"]["rates"], json({{"USD", "0.709"}}));
  EXPECT_EQ(x["second"]["calculator"], "100.00 $ = 70.900 د.أ");
  EXPECT_EQ(x["cache"], true);
}

TEST_F(WindowTest, ThePalettesLiveSearchGoesThroughTheNativeIndexesOfTheMirror) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  ShopServer shop;
  const auto env = environment();
  ASSERT_NO_FATAL_FAILURE(sign_in_at_the_demo_shop(shop, env));
  const std::string shop_db = "sqlite:kesto_web_127_0_0_1_" + std::to_string(shop.port()) + ".db";
  json statements = json::array();
  for (const auto& table : offline::db::layout::local_layout().mirror_tables)
    for (const auto& sql : offline::db::layout::mirror_table_statements(table)) statements.push_back({{"sql", sql}, {"params", json::array()}});
  // One row per kind is put into the server's mirror before the sync below, which brings it to the
  // device. The pair type is written out because a list of bare nested braces gives the loop no
  // type to work with.
  for (const auto& [label, row] : {std::pair<std::string, json>{"clients.Client", {{"id", 900}, {"client_name", "أحمد خليل"}, {"is_active", true}}},
                                   {"products.Product", {{"id", 900}, {"product_name", "شراب الورد البلدي"}, {"is_active", true}}},
                                   {"suppliers.Supplier", {{"id", 900}, {"supplier_name", "مخابز القدس"}, {"is_active", true}}}})
    ASSERT_FALSE(shop.control("POST", "mirror/rows", {{"label", label}, {"rows", {row}}}).is_null()) << label;
  const HarnessRun synced = run("shop_sync.js", env, {"db=" + shop_db, "statements=" + statements.dump()});
  ASSERT_EQ(synced.exit_code, 0);
  ASSERT_FALSE(synced.result.contains("failed")) << synced.result.dump(2);

  // Rows the mirror alone holds, in spellings the server's lists lack
  // ("أحمد خليل", "شراب الورد البلدي"): rows in those spellings came from SQLite.
  const json queries = json::array({json::array({"احمد", "clients"}), json::array({"الورد", "products"}), json::array({"القدس", "suppliers"})});
  // The inner pairs of `queries` are built with `json::array` on purpose: a plain brace list of
  // pairs that each start with a string would be read as an object, and the scenario would not get
  // a list.
  const HarnessRun searched = run("palette_search.js", env, {"queries=" + queries.dump()});
  ASSERT_EQ(searched.exit_code, 0);
  const json& x = searched.result;
  ASSERT_FALSE(x.contains("failed")) << x.dump(2);
  // True when a row in the section of that query contains the name; the row may hold other text
  // around it. The first query is typed without the hamza and must still find the name written
  // with it.
  const auto shows = [&](const std::string& query, const std::string& name) {
    return std::ranges::any_of(x["sections"][query], [&](const json& row) { return row.get<std::string>().find(name) != std::string::npos; });
  };
  EXPECT_TRUE(shows("احمد", "أحمد خليل")) << x.dump(2);
  EXPECT_TRUE(shows("الورد", "شراب الورد البلدي")) << x.dump(2);
  EXPECT_TRUE(shows("القدس", "مخابز القدس")) << x.dump(2);
  for (const std::string command : {"search_clients", "search_suppliers", "search_products"}) {
    // The space after the command's name keeps a longer name with the same beginning from
    // matching, and the database name must stand in the same line. One call is enough, since the
    // number of searches depends on how the typing is split up.
    const auto calls = std::ranges::count_if(searched.trace, [&](const std::string& line) {
      return line.starts_with("call:" + command + " ") && line.find(shop_db) != std::string::npos;
    });
    EXPECT_GE(calls, 1) << command;
  }
}

}  // namespace
}  // namespace kesto::app
