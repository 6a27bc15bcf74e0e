// The sync commands end to end through kesto-invoke against the fake shop
// server: a bootstrap of the demo shop, a pull after the server changed and
// deleted rows, a forced rebootstrap, a cancel, and bad input.

#include <atomic>
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "invoke_session.hpp"
#include "kesto/offline/db/layout.hpp"
#include "shop_server.hpp"

namespace kesto::app {
namespace {

using nlohmann::json;
using testing_support::InvokeSession;
using testing_support::ShopServer;
namespace layout = offline::db::layout;

// Each test gets its own folder, its own shop server and a fresh access token; InvokeSession runs
// against them through environment() and config().
class SyncCommandsEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    // The process id separates test processes running at once, and the counter separates fixtures
    // within one process.
    root_ = std::filesystem::temp_directory_path() /
            ("kesto-sync-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(root_);
    const auto started = shop_.start();
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs without a
    // server or a token.
    ASSERT_TRUE(started) << started.error();
    token_ = shop_.access_token("admin", "admin1234");
    ASSERT_FALSE(token_.empty());
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::map<std::string, std::string> environment() const {
    // Both XDG folders lie under root_, so TearDown removes what a session stores there, and HOME
    // names a folder that is not meant to exist.
    return {{"HOME", "/nonexistent-home"},
            {"XDG_CONFIG_HOME", (root_ / "config").string()},
            {"XDG_DATA_HOME", (root_ / "data").string()}};
  }

  json config(const std::string& db, json extra = json::object()) const {
    json value = {{"db_name", db}, {"api_base_url", shop_.api_base()}, {"access_token", token_},
                  {"device_id", "e2e-device"}};
    // Keys in extra are added to the defaults or replace them: {"page_size", 1} adds a key, while
    // a "device_id" would override the one above.
    for (const auto& [key, item] : extra.items()) value[key] = item;
    return {{"config", value}};
  }

  // The page's migrations create the mirror tables; here the test does.
  static void create_tables(InvokeSession& s, const std::string& db) {
    json statements = json::array();
    for (const auto& table : layout::local_layout().mirror_tables) {
      // The statements of all mirror tables are gathered first and sent as one batch in a single
      // call.
      for (const auto& sql : layout::mirror_table_statements(table)) statements.push_back({{"sql", sql}, {"params", json::array()}});
    }
    const auto answer = s.call("execute_sqlite_batch_tx", {{"dbName", db}, {"statements", statements}});
    ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  }

  // Unwraps the "ok" part of an answer. An error answer is recorded as a failure with its full
  // text and gives a null json, so the test goes on.
  static json ok(const json& answer) {
    EXPECT_TRUE(answer.contains("ok")) << answer.dump();
    return answer.contains("ok") ? answer["ok"] : json();
  }
  static json query(InvokeSession& s, const std::string& db, const std::string& sql) {
    return ok(s.call("db_query", {{"dbName", db}, {"sql", sql}, {"params", json::array()}}));
  }

  // Puts progress phases and mirror changes into one list in the order they were recorded, so a
  // test can check that the change is announced after "ready". The list covers the whole session,
  // so later runs are checked at its end.
  static std::vector<std::string> phases(const InvokeSession& s) {
    std::vector<std::string> out;
    for (const auto& e : s.events()) {
      if (e["event"] == "kesto:sync-progress") out.push_back(e["payload"]["phase"].get<std::string>());
      if (e["event"] == "kesto:mirror-changed") out.push_back("changed:" + e["payload"]["mode"].get<std::string>());
    }
    return out;
  }

  std::filesystem::path root_;
  ShopServer shop_;
  std::string token_;
};

// One session goes through three states of the same database: filled from nothing, updated by a
// pull, then filled again because its cursor is too old.
TEST_F(SyncCommandsEndToEnd, BootstrapPullAndRebootstrapTheDemoShop) {
  const std::string db = "sqlite:kesto_web_demo_e2e.db";
  InvokeSession s(environment());
  create_tables(s, db);

  const auto boot = ok(s.call("sync_bootstrap", config(db)));
  EXPECT_EQ(boot["mode"], "bootstrap");
  EXPECT_EQ(boot["changed"], true);
  // Every label the shop holds rows of.
  const auto counts = shop_.control("GET", "mirror")["counts"];
  ASSERT_TRUE(counts.is_object());
  std::size_t labels_with_rows = 0;
  // Labels without rows are left out of the count: with counts of 3, 0 and 5 the bootstrap must
  // report two applied labels.
  for (const auto& [label, n] : counts.items()) labels_with_rows += n.get<int>() > 0 ? 1 : 0;
  EXPECT_EQ(boot["applied_labels"].size(), labels_with_rows);
  EXPECT_EQ(boot["anchors_refreshed"], true);
  EXPECT_EQ(boot["auth_expired"], false);
  EXPECT_EQ(query(s, db, "SELECT client_name FROM clients WHERE id = '2'"), json({{{"client_name", "سارة النابلسي"}}}));
  EXPECT_EQ(query(s, db, "SELECT balance_anchor FROM clients WHERE id = '2'"), json({{{"balance_anchor", "150.00"}}}));
  EXPECT_EQ(query(s, db, "SELECT value FROM local_meta WHERE key = 'mobile_sync_bootstrapped'"), json({{{"value", "1"}}}));
  const auto after_boot = phases(s);
  // The checks below index back from the end by up to three, so the size is asserted first.
  ASSERT_GE(after_boot.size(), 4u);
  EXPECT_EQ(after_boot.front(), "bootstrapping");
  EXPECT_EQ(after_boot[after_boot.size() - 3], "anchors");
  EXPECT_EQ(after_boot[after_boot.size() - 2], "ready");
  EXPECT_EQ(after_boot.back(), "changed:bootstrap");
  // The page asks by POST on the v2 base with the device's id.
  const auto asked = shop_.requests("/api/v2/mobile-sync/bootstrap/");
  ASSERT_TRUE(asked.is_array() && !asked.empty());
  EXPECT_EQ(asked[0]["method"], "POST");

  // One client is renamed and another deleted, which gives the pull exactly one row to upsert and
  // one to delete. Client 1 is untouched and must survive.
  ASSERT_FALSE(shop_.control("POST", "mirror/rows", {{"label", "clients.Client"}, {"rows", {{{"id", 2}, {"client_name", "سارة النابلسي الجديدة"}}}}}).is_null());
  ASSERT_FALSE(shop_.control("POST", "mirror/delete", {{"label", "clients.Client"}, {"ids", {3}}}).is_null());
  const auto pulled = ok(s.call("sync_pull", config(db, {{"labels", {"clients.Client"}}})));
  EXPECT_EQ(pulled["mode"], "pull");
  EXPECT_EQ(pulled["rows_upserted"], 1);
  EXPECT_EQ(pulled["rows_deleted"], 1);
  EXPECT_EQ(query(s, db, "SELECT id, client_name FROM clients ORDER BY id"),
            json({{{"id", "1"}, {"client_name", "أحمد الخليلي"}}, {{"id", "2"}, {"client_name", "سارة النابلسي الجديدة"}}}));
  const auto changed = s.events().back();
  EXPECT_EQ(changed["event"], "kesto:mirror-changed");
  // The id was deleted on the server as the number 3, but the event carries it as text.
  EXPECT_EQ(changed["payload"]["deleted_ids"], json({{"clients.Client", {"3"}}}));

  // The server can no longer continue from the stored positions.
  ASSERT_FALSE(shop_.control("POST", "clock", {{"advance_ms", 60000}}).is_null());
  ASSERT_FALSE(shop_.control("POST", "mirror/min-valid-cursor").is_null());
  // This row exists only on the server, so it shows that the rebootstrap really fetched the data
  // again: sales must hold one row more than the count taken at the start.
  ASSERT_FALSE(shop_.control("POST", "mirror/rows", {{"label", "sales.QuickSale"}, {"rows", {{{"id", 77}, {"amount", "1.00"}}}}}).is_null());
  // The request is an ordinary pull; the mode in the answer shows that the command itself switched
  // to a rebootstrap.
  const auto rebooted = ok(s.call("sync_pull", config(db)));
  EXPECT_EQ(rebooted["mode"], "rebootstrap");
  EXPECT_EQ(query(s, db, "SELECT COUNT(*) AS n FROM sales"), json({{{"n", counts["sales.QuickSale"].get<int>() + 1}}}));
  EXPECT_EQ(phases(s).back(), "changed:rebootstrap");
  EXPECT_EQ(s.finish(), 0);
}

TEST_F(SyncCommandsEndToEnd, CancelStopsABootstrapBetweenPages) {
  const std::string db = "kesto_web_cancel_e2e.db";
  InvokeSession s(environment());
  create_tables(s, db);
  // Delaying the bootstrap path by 800 ms, with one row per page, keeps the run going long enough
  // for the cancel to arrive in the middle.
  ASSERT_FALSE(shop_.control("POST", "rules", {{"path", "/api/v2/mobile-sync/bootstrap/"}, {"action", "pass"}, {"delay_ms", 800}}).is_null());
  // send() does not wait for the result; it returns a number that answer() takes below, so the
  // session can carry the cancel calls in between.
  const int boot = s.send("sync_bootstrap", config(db, {{"page_size", 1}}));
  // Ask until the run has registered.
  json cancelled = false;
  // An early cancel may find no run yet and answer false, so it is repeated up to 100 times with
  // 20 ms between tries.
  for (int i = 0; i < 100 && cancelled != true; ++i) {
    cancelled = ok(s.call("sync_cancel", {{"dbName", db}}));
    if (cancelled != true) usleep(20000);
  }
  EXPECT_EQ(cancelled, true);
  const auto result = ok(s.answer(boot));
  EXPECT_EQ(result["cancelled"], true);
  EXPECT_EQ(result["mode"], "bootstrap");
  // Once the run has ended there is nothing left to cancel, so the same call answers false.
  EXPECT_EQ(ok(s.call("sync_cancel", {{"dbName", db}})), false);
  // A cancelled bootstrap must not leave the marker that the finished one in the test above sets
  // to "1".
  EXPECT_EQ(query(s, db, "SELECT value FROM local_meta WHERE key = 'mobile_sync_bootstrapped'"), json::array());
}

// Malformed arguments and a bad database name give an error, while a rejected token gives an ok
// answer with auth_expired set.
TEST_F(SyncCommandsEndToEnd, BadInputIsRefusedBeforeAnyRequest) {
  InvokeSession s(environment());
  EXPECT_EQ(s.call("sync_pull", json::object()),
            json({{"error", "invalid args `config` for command `sync_pull`: command sync_pull missing required key config"}}));
  EXPECT_EQ(s.call("sync_bootstrap", {{"config", {{"db_name", "x.db"}}}}),
            json({{"error", "invalid args `config` for command `sync_bootstrap`: missing field `api_base_url`"}}));
  // The name tries to climb out of the data folder. The rest of the config is valid, so the name
  // alone causes the error.
  const auto slash = s.call("sync_pull", config("../evil.db"));
  ASSERT_TRUE(slash.contains("error")) << slash.dump();
  // No device_id is given here, and the call still reaches the server, which answers 401.
  const auto expired = ok(s.call("sync_pull", {{"config", {{"db_name", "kesto_web_x.db"}, {"api_base_url", shop_.api_base()},
                                                           {"access_token", "not-a-token"}}}}));
  EXPECT_EQ(expired["auth_expired"], true);
  EXPECT_EQ(expired["http_status"], 401);
  EXPECT_EQ(s.call("sync_cancel", {{"dbName", 5}}).contains("error"), true);
  EXPECT_TRUE(s.events().size() <= 1u);
  const auto logged = shop_.requests("/api/*mobile-sync*");
  // The one logged request belongs to the call with the wrong token; the refused calls before it
  // sent nothing.
  EXPECT_EQ(logged.size(), 1u);
}

}  // namespace
}  // namespace kesto::app
