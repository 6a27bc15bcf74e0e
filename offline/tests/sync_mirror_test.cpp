// Mirror runs against a shop server inside the test.

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "kesto/core/time.hpp"
#include "kesto/offline/db/change_counters.hpp"
#include "kesto/offline/db/clock.hpp"
#include "kesto/offline/db/layout.hpp"
#include "kesto/offline/sync/anchors.hpp"
#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/db/values.hpp"
#include "kesto/offline/sync/mirror.hpp"
#include "kesto/offline/sync/page_apply.hpp"
#include "kesto/offline/sync/sync_state.hpp"
#include "kesto/offline/sync/transport.hpp"
#include "support/fixture_db.hpp"
#include "support/mirror_feed.hpp"
#include "support/temp_folder.hpp"

namespace kesto::offline::sync {
namespace {

using nlohmann::json;
using testing::LoggedRequest;
using testing::MirrorFeed;
using testing::Reply;

constexpr const char* kDbName = "kesto_web_t.db";
constexpr const char* kPull = "POST /api/v2/mobile-sync/pull/";
constexpr const char* kBootstrap = "POST /api/v2/mobile-sync/bootstrap/";

class MirrorSync : public ::testing::Test {
 protected:
  void SetUp() override {
    auto conn = testing::open_fixture(path_);
    testing::create_mirror_tables(conn);
    testing::create_local_tables(conn, {"local_meta"});
  }
  void TearDown() override {
    if (auto pools = db::take_database_pools(path_)) db::shutdown_pool_pair(*pools);
  }

  SyncRequestConfig config(json extra = json::object()) {
    json value = {{"db_name", kDbName}, {"api_base_url", server_.api_base()}, {"access_token", "tok"},
                  {"refresh_anchors", false}};
    for (const auto& [key, item] : extra.items()) value[key] = item;
    auto read = read_sync_request_config(value);
    EXPECT_TRUE(read) << read.error();
    return *read;
  }

  Result<SyncRunResult> pull(json extra = json::object()) { return pull_mirror(sink_, config(std::move(extra)), path_); }
  Result<SyncRunResult> bootstrap(json extra = json::object()) {
    const auto guard = register_sync_run(kDbName);
    return bootstrap_mirror(path_, "bootstrap", sink_, config(std::move(extra)), guard);
  }

  void exec(const std::string& sql) {
    auto conn = testing::open_fixture(path_);
    testing::run(conn, sql);
  }
  json rows(const std::string& sql) { return testing::query_rows(path_, sql); }
  std::vector<std::string> ids(const std::string& table) {
    std::vector<std::string> out;
    for (const auto& row : rows("SELECT id FROM \"" + table + "\" ORDER BY id")) out.push_back(row["id"].get<std::string>());
    return out;
  }
  std::optional<std::string> meta(const std::string& key) {
    const auto found = rows("SELECT value FROM local_meta WHERE key = '" + key + "'");
    if (found.empty()) return std::nullopt;
    return found[0]["value"].get<std::string>();
  }
  std::vector<std::string> event_steps() {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [name, payload] : events_) {
      out.push_back(name == "kesto:sync-progress"
                        ? payload["phase"].get<std::string>() + (payload["label"].is_null() ? "" : ":" + payload["label"].get<std::string>())
                        : name == "kesto:mirror-changed" ? "changed:" + payload["mode"].get<std::string>() : name);
    }
    return out;
  }
  json last_event(const std::string& name) {
    const std::lock_guard lock(mutex_);
    for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
      if (it->first == name) return it->second;
    }
    return nullptr;
  }
  void serve_feed(const char* route) {
    server_.on(route, [this](const LoggedRequest& r) { return feed_.page(r); });
  }

  testing::TempFolder folder_;
  std::filesystem::path path_ = folder_ / kDbName;
  testing::LoopbackServer server_;
  MirrorFeed feed_;
  std::mutex mutex_;
  std::vector<std::pair<std::string, json>> events_;
  SyncEventSink sink_ = std::make_shared<const std::function<void(std::string_view, const json&)>>(
      [this](std::string_view name, const json& payload) {
        const std::lock_guard lock(mutex_);
        events_.emplace_back(std::string(name), payload);
      });
};

json client(const std::string& id, const std::string& name) { return {{"id", id}, {"client_name", name}}; }
json sale(const json& id, const std::string& uuid = "") {
  json row = {{"id", id}, {"amount", "10.00"}};
  if (!uuid.empty()) row["client_uuid"] = uuid;
  return row;
}

TEST_F(MirrorSync, BootstrapLoadsMasterLabelsTogetherThenLedgerLabelsOneByOne) {
  feed_.rows["products.Category"] = {{{"id", 1}, {"name", "مشروبات"}}, {{"id", 2}, {"name", "حلويات"}}, {{"id", 3}, {"name", "خبز"}}};
  feed_.rows["clients.Client"] = {client("c1", "أحمد")};
  feed_.rows["sales.QuickSale"] = {sale("s1"), sale("s2"), sale("s3")};
  serve_feed(kBootstrap);

  const auto result = bootstrap({{"labels", {"sales.QuickSale", "clients.Client", "products.Category"}}, {"page_size", 2}});
  ASSERT_TRUE(result) << result.error();

  std::vector<json> bodies;
  for (const auto& r : server_.requests()) bodies.push_back(r.json_body());
  ASSERT_EQ(bodies.size(), 4u);
  // The master labels in the order they were asked for.
  EXPECT_EQ(bodies[0]["labels"], json({"clients.Client", "products.Category"}));
  EXPECT_EQ(bodies[1]["labels"], json({"products.Category"}));
  EXPECT_EQ(bodies[1]["cursors"]["products.Category"], json({"2024-05-01T00:00:00Z", "2"}));
  EXPECT_EQ(bodies[2]["labels"], json({"sales.QuickSale"}));
  EXPECT_EQ(bodies[3]["cursors"]["sales.QuickSale"], json({"2024-05-01T00:00:00Z", "2"}));
  EXPECT_EQ(bodies[0]["page_size"], 2);

  EXPECT_EQ(ids("products_category"), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(ids("clients"), std::vector<std::string>{"c1"});
  EXPECT_EQ(ids("sales"), (std::vector<std::string>{"s1", "s2", "s3"}));
  EXPECT_EQ(rows("SELECT local_pending, is_deleted FROM sales WHERE id = 's1'")[0], json({{"local_pending", 0}, {"is_deleted", 0}}));

  EXPECT_EQ(meta("mobile_sync_bootstrap_done"), R"(["clients.Client","products.Category","sales.QuickSale"])");
  EXPECT_EQ(meta("mobile_sync_bootstrapped"), "1");
  EXPECT_EQ(meta("mobile_sync_bootstrapped_at"), std::to_string(result->last_sync_at));
  EXPECT_EQ(meta("mobile_sync_last_sync_at"), std::to_string(result->last_sync_at));
  EXPECT_EQ(meta("mobile_sync_last_server_time"), "2024-05-01T00:00:00Z");
  EXPECT_EQ(json::parse(*meta("mobile_sync_cursors"))["sales.QuickSale"], json({"2024-05-01T00:00:00Z", "3"}));

  auto expected = R"({"mode":"bootstrap","changed":true,"cancelled":false,
      "applied_labels":["clients.Client","products.Category","sales.QuickSale"],"rows_fetched":7,"rows_upserted":7,
      "rows_deleted":0,"skipped_pending":0,"anchors_refreshed":false,"server_time":"2024-05-01T00:00:00Z",
      "min_valid_cursor":null,"last_sync_at":0,"http_status":null,"auth_expired":false,"skipped_labels":[]})"_json;
  auto got = result->to_ordered_json();
  got["last_sync_at"] = 0;
  EXPECT_EQ(json::parse(got.dump()), expected);
  EXPECT_EQ(got.begin().key(), "mode");
  EXPECT_EQ(std::prev(got.end()).key(), "skipped_labels");

  EXPECT_EQ(event_steps(), (std::vector<std::string>{
                               "bootstrapping", "bootstrapping:clients.Client", "bootstrapping:products.Category",
                               "bootstrapping:sales.QuickSale", "bootstrapping:sales.QuickSale",
                               "bootstrapping:sales.QuickSale", "ready", "changed:bootstrap"}));
  {
    const std::lock_guard lock(mutex_);
    EXPECT_EQ(events_[1].second["display_name"], "الزبائن، الفئات");
    EXPECT_EQ(events_[1].second["total_labels"], 3);
    EXPECT_EQ(events_[3].second["percent"], 67);
  }
  const auto changed = last_event("kesto:mirror-changed");
  EXPECT_EQ(changed["changed_ids"]["sales.QuickSale"], json({"s1", "s2", "s3"}));
  EXPECT_EQ(changed["db_name"], kDbName);
}

TEST_F(MirrorSync, AnInterruptedBootstrapResumesWhereItStopped) {
  feed_.rows["clients.Client"] = {client("c1", "a")};
  feed_.rows["sales.QuickSale"] = {sale("s1"), sale("s2"), sale("s3")};
  std::atomic<int> sales_requests = 0;
  server_.on(kBootstrap, [&](const LoggedRequest& r) {
    if (r.json_body()["labels"] == json({"sales.QuickSale"}) && ++sales_requests == 2) return Reply{503, "down", {}, {}, false};
    return feed_.page(r);
  });
  const json labels = {{"labels", {"clients.Client", "sales.QuickSale"}}, {"page_size", 2}};
  const auto first = bootstrap(labels);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), "bootstrap 'sales.QuickSale' HTTP 503: down");
  EXPECT_EQ(ids("sales"), (std::vector<std::string>{"s1", "s2"}));
  EXPECT_EQ(meta("mobile_sync_bootstrap_done"), R"(["clients.Client"])");
  EXPECT_FALSE(meta("mobile_sync_bootstrapped"));
  EXPECT_EQ(last_event("kesto:mirror-changed"), nullptr);

  const auto before = server_.requests().size();
  const auto second = bootstrap(labels);
  ASSERT_TRUE(second) << second.error();
  const auto log = server_.requests();
  ASSERT_EQ(log.size(), before + 1);
  EXPECT_EQ(log.back().json_body()["labels"], json({"sales.QuickSale"}));
  EXPECT_EQ(log.back().json_body()["cursors"]["sales.QuickSale"], json({"2024-05-01T00:00:00Z", "2"}));
  EXPECT_EQ(ids("sales"), (std::vector<std::string>{"s1", "s2", "s3"}));
  EXPECT_EQ(meta("mobile_sync_bootstrapped"), "1");
  EXPECT_EQ(second->applied_labels, std::vector<std::string>{"sales.QuickSale"});
}

// The indexes of a table as sqlite_master holds them, by name.
json stored_indexes(const std::filesystem::path& path, const std::string& table) {
  return testing::query_rows(path, "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL AND tbl_name = '" +
                                       table + "' ORDER BY name");
}

// Those the migrations give it.
json layout_indexes(const std::string& table) {
  json out = json::array();
  for (const auto& index : db::layout::mirror_table_indexes(*db::layout::find_mirror_table(table))) {
    out.push_back({{"name", index.name}, {"sql", index.stored_sql()}});
  }
  std::sort(out.begin(), out.end(), [](const json& a, const json& b) { return a["name"] < b["name"]; });
  return out;
}

struct IndexCase {
  const char* name;
  const char* before;  // SQL run before the bootstrap
  json extra;          // config members
  bool left_out;       // whether the label loads without its indexes
};

class MirrorIndexes : public MirrorSync, public ::testing::WithParamInterface<IndexCase> {};

// A first download fills an empty table without its indexes but the one on
// local_pending, and builds them in the transaction that records its label
// done: the file then holds what the migrations made.
TEST_P(MirrorIndexes, ALabelLoadsWithoutItsIndexesOnlyIntoAnEmptyTableAndEndsWithThemAsMade) {
  const auto& c = GetParam();
  if (*c.before != '\0') exec(c.before);
  for (int i = 0; i < 7; ++i) feed_.rows["sales.QuickSale"].push_back(sale("s" + std::to_string(i), "u" + std::to_string(i)));
  std::atomic<int> requests = 0;
  json while_loading;
  server_.on(kBootstrap, [&](const LoggedRequest& r) {
    // The first page is written by the time the third is asked for.
    if (++requests == 3) while_loading = stored_indexes(path_, "sales");
    return feed_.page(r);
  });
  json extra = {{"labels", {"sales.QuickSale"}}, {"page_size", 2}};
  for (const auto& [key, value] : c.extra.items()) extra[key] = value;
  const auto result = bootstrap(extra);
  ASSERT_TRUE(result) << result.error();

  const json pending_only = {{{"name", "idx_sales_local_pending"},
                              {"sql", R"(CREATE INDEX "idx_sales_local_pending" ON "sales" ("local_pending"))"}}};
  EXPECT_EQ(while_loading, c.left_out ? pending_only : layout_indexes("sales"));
  EXPECT_EQ(stored_indexes(path_, "sales"), layout_indexes("sales"));
  EXPECT_EQ(rows("PRAGMA integrity_check"), json({{{"integrity_check", "ok"}}}));
  EXPECT_EQ(meta("mobile_sync_bootstrap_done"), R"(["sales.QuickSale"])");
  EXPECT_EQ(rows("SELECT COUNT(*) AS n FROM sales WHERE client_uuid LIKE 'u%'")[0]["n"], c.extra.empty() ? 7 : 6);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MirrorIndexes,
    ::testing::Values(IndexCase{"EmptyTable", "", json::object(), true},
                      IndexCase{"TableHoldingARow", "INSERT INTO sales (id, amount) VALUES ('old', '1.00')", json::object(), false},
                      IndexCase{"LabelEndedByItsPageBudget", "", {{"max_pages_per_label", 3}}, true}),
    [](const ::testing::TestParamInfo<IndexCase>& info) { return std::string(info.param.name); });

// A run that stops while a label loads leaves its indexes out; the run that
// finishes the label builds them.
TEST_F(MirrorSync, TheRunThatFinishesAnInterruptedLabelBuildsTheIndexesItWasLoadingWithout) {
  for (int i = 0; i < 7; ++i) feed_.rows["sales.QuickSale"].push_back(sale("s" + std::to_string(i)));
  std::atomic<int> requests = 0;
  server_.on(kBootstrap, [&](const LoggedRequest& r) {
    if (++requests == 3) return Reply{503, "down", {}, {}, false};
    return feed_.page(r);
  });
  const json labels = {{"labels", {"sales.QuickSale"}}, {"page_size", 2}};
  ASSERT_FALSE(bootstrap(labels));
  EXPECT_EQ(ids("sales"), (std::vector<std::string>{"s0", "s1", "s2", "s3"}));
  EXPECT_EQ(stored_indexes(path_, "sales").size(), 1u);
  EXPECT_EQ(meta("mobile_sync_bootstrap_done"), "[]");

  const auto second = bootstrap(labels);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(ids("sales").size(), 7u);
  EXPECT_EQ(stored_indexes(path_, "sales"), layout_indexes("sales"));
  EXPECT_EQ(rows("PRAGMA integrity_check"), json({{{"integrity_check", "ok"}}}));
}

// A bootstrapped database has nothing left to load; the run still asks the
// server once (from the stored cursors) before it records a sync.
TEST_F(MirrorSync, ABootstrapWithEveryLabelDoneStillAsksTheServerOnce) {
  exec(R"(INSERT INTO local_meta (key, value) VALUES ('mobile_sync_bootstrap_done', '["clients.Client","sales.QuickSale"]'),
          ('mobile_sync_cursors', '{"sales.QuickSale":["2024-05-01T00:00:00Z","1"]}'),
          ('mobile_sync_last_sync_at', '1700000000000'))");
  const json labels = {{"labels", {"clients.Client", "sales.QuickSale"}}};

  auto unreachable = config(labels);
  unreachable.api_base_url = "http://127.0.0.1:9/api";  // nothing listens on the discard port
  const auto cut_off = bootstrap_mirror(path_, "bootstrap", sink_, unreachable, register_sync_run(kDbName));
  ASSERT_FALSE(cut_off);
  EXPECT_TRUE(cut_off.error().starts_with("bootstrap network error: ")) << cut_off.error();
  EXPECT_EQ(meta("mobile_sync_last_sync_at"), "1700000000000");
  EXPECT_FALSE(meta("mobile_sync_bootstrapped"));

  feed_.rows["sales.QuickSale"] = {sale("s1"), sale("s2")};
  serve_feed(kBootstrap);
  const auto reached = bootstrap(labels);
  ASSERT_TRUE(reached) << reached.error();
  const auto log = server_.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].json_body()["labels"], json({"clients.Client", "sales.QuickSale"}));
  EXPECT_EQ(log[0].json_body()["cursors"]["sales.QuickSale"], json({"2024-05-01T00:00:00Z", "1"}));
  EXPECT_EQ(ids("sales"), std::vector<std::string>{"s2"});
  EXPECT_EQ(meta("mobile_sync_last_sync_at"), std::to_string(reached->last_sync_at));
  EXPECT_EQ(meta("mobile_sync_bootstrapped"), "1");
}

// A label whose table the local database lacks is fetched again, from where
// it was, once the table exists.
TEST_F(MirrorSync, ALabelWithoutItsTableIsNeitherDoneNorMovedOn) {
  exec("DROP TABLE sales");
  feed_.rows["clients.Client"] = {client("c1", "a")};
  feed_.rows["sales.QuickSale"] = {sale("s1"), sale("s2"), sale("s3")};
  serve_feed(kBootstrap);
  const json labels = {{"labels", {"clients.Client", "sales.QuickSale"}}, {"page_size", 2}};

  const auto first = bootstrap(labels);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->skipped_labels, std::vector<std::string>{"sales.QuickSale"});
  EXPECT_EQ(first->to_ordered_json()["skipped_labels"], json({"sales.QuickSale"}));
  EXPECT_EQ(meta("mobile_sync_bootstrap_done"), R"(["clients.Client"])");
  EXPECT_FALSE(json::parse(meta("mobile_sync_cursors").value_or("{}")).contains("sales.QuickSale"));

  for (const auto& table : db::layout::local_layout().mirror_tables) {
    if (table.table != "sales") continue;
    for (const auto& sql : db::layout::mirror_table_statements(table)) exec(sql);
  }
  const auto second = bootstrap(labels);
  ASSERT_TRUE(second) << second.error();
  EXPECT_TRUE(second->skipped_labels.empty());
  EXPECT_EQ(ids("sales"), (std::vector<std::string>{"s1", "s2", "s3"}));
  EXPECT_EQ(meta("mobile_sync_bootstrap_done"), R"(["clients.Client","sales.QuickSale"])");
}

TEST_F(MirrorSync, PullAppliesTombstonesAndDropsSupersededPendingRows) {
  exec("INSERT INTO sales (id, local_pending) VALUES ('5', 0), ('6', 1)");
  exec("INSERT INTO sales (id, client_uuid, local_pending) VALUES ('local-1', 'U', 1)");
  exec("INSERT INTO sale_items (id, sale, local_pending) VALUES ('i1', 'local-1', 1), ('i2', 'other', 0)");
  exec("INSERT INTO stock_movements (id, source_id) VALUES ('m1', 'local-1'), ('m2', 'other')");
  exec("DROP TABLE funds");
  feed_.rows["sales.QuickSale"] = {sale(900, " U "), {{"id", "5"}, {"is_deleted", true}}, {{"id", "6"}, {"is_deleted", "1"}},
                                   {{"id", "404"}, {"is_deleted", true}}, {{"id", ""}}, {{"id", nullptr}}, json("x")};
  // The last occurrence of an id decides.
  feed_.rows["clients.Client"] = {client("c1", "a"), {{"id", "c1"}, {"is_deleted", true}}, {{"id", "c2"}, {"is_deleted", true}},
                                  client("c2", "b")};
  feed_.rows["funds.Fund"] = {{{"id", "f1"}}};
  feed_.rows["x.Unknown"] = {{{"id", "u1"}}};
  serve_feed(kPull);

  const auto result = pull();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(ids("sales"), (std::vector<std::string>{"6", "900"}));
  EXPECT_EQ(ids("sale_items"), std::vector<std::string>{"i2"});
  EXPECT_EQ(ids("stock_movements"), std::vector<std::string>{"m2"});
  EXPECT_EQ(ids("clients"), std::vector<std::string>{"c2"});
  EXPECT_EQ(rows("SELECT client_uuid, local_pending FROM sales WHERE id = '900'")[0], json({{"client_uuid", " U "}, {"local_pending", 0}}));
  EXPECT_EQ(result->rows_fetched, 8u);
  EXPECT_EQ(result->rows_upserted, 2u);
  EXPECT_EQ(result->rows_deleted, 1u);
  EXPECT_EQ(result->skipped_pending, 1u);
  EXPECT_EQ(result->applied_labels, (std::vector<std::string>{"clients.Client", "sales.QuickSale"}));
  const auto changed = last_event("kesto:mirror-changed");
  EXPECT_EQ(changed["mode"], "pull");
  EXPECT_EQ(changed["deleted_ids"], json({{"sales.QuickSale", {"5"}}}));
  EXPECT_EQ(changed["changed_ids"], json({{"clients.Client", {"c2"}}, {"sales.QuickSale", {"900"}}}));
  EXPECT_EQ(event_steps(), (std::vector<std::string>{"pulling", "ready", "changed:pull"}));
  EXPECT_TRUE(meta("mobile_sync_last_sync_at"));
  EXPECT_EQ(meta("mobile_sync_last_server_time"), "2024-05-01T00:00:00Z");
}

TEST_F(MirrorSync, SoftTombstonesKeepTheRowMarkedDeleted) {
  exec("INSERT INTO clients (id, client_name) VALUES ('c1', 'a')");
  feed_.rows["clients.Client"] = {{{"id", "c1"}, {"is_deleted", true}, {"client_name", "a"}}};
  serve_feed(kPull);
  const auto result = pull({{"tombstone_mode", "Soft"}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(rows("SELECT id, is_deleted FROM clients"), json({{{"id", "c1"}, {"is_deleted", 1}}}));
  EXPECT_EQ(result->rows_upserted, 1u);
  EXPECT_EQ(result->rows_deleted, 0u);
}

TEST_F(MirrorSync, PagesFallBackFromPostAndFromTheV2Base) {
  feed_.rows["clients.Client"] = {client("c1", "a"), client("c2", "b")};
  server_.on(kPull, [](const LoggedRequest&) { return Reply{405, "", {}, {}, false}; });
  server_.on("GET /api/v2/mobile-sync/pull/", [](const LoggedRequest&) { return Reply{404, "", {}, {}, false}; });
  serve_feed("GET /api/mobile-sync/pull/");
  const auto result = pull({{"page_size", 1}, {"labels", {"clients.Client", "suppliers.Supplier"}}, {"device_id", "d1"}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(server_.routes(), (std::vector<std::string>{kPull, "GET /api/v2/mobile-sync/pull/", "GET /api/mobile-sync/pull/",
                                                        "GET /api/mobile-sync/pull/"}));
  const auto log = server_.requests();
  EXPECT_EQ(log[0].json_body(), json({{"cursors", json::object()}, {"page_size", 1}, {"labels", {"clients.Client", "suppliers.Supplier"}},
                                      {"device_id", "d1"}}));
  EXPECT_EQ(log[2].param("labels"), "clients.Client,suppliers.Supplier");
  EXPECT_EQ(log[2].param("cursors"), "{}");
  EXPECT_EQ(log[3].param("cursors"), R"({"clients.Client":["2024-05-01T00:00:00Z","1"]})");
  EXPECT_FALSE(log[3].params.contains("device_id"));
  EXPECT_EQ(log[0].headers.find("Authorization")->second, "Bearer tok");
  EXPECT_EQ(ids("clients"), (std::vector<std::string>{"c1", "c2"}));
}

TEST_F(MirrorSync, ExpiredTokenMidPullKeepsAppliedPages) {
  feed_.rows["clients.Client"] = {client("c1", "a"), client("c2", "b"), client("c3", "c")};
  std::atomic<int> calls = 0;
  server_.on(kPull, [&](const LoggedRequest& r) {
    if (++calls == 2) return Reply{401, R"({"detail":"expired"})", {}, {}, false};
    return feed_.page(r);
  });
  const auto result = pull({{"page_size", 1}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->auth_expired);
  EXPECT_EQ(result->http_status, 401);
  EXPECT_TRUE(result->changed);
  EXPECT_EQ(ids("clients"), std::vector<std::string>{"c1"});
  EXPECT_FALSE(meta("mobile_sync_last_sync_at"));
  EXPECT_EQ(json::parse(*meta("mobile_sync_cursors"))["clients.Client"][1], "1");
  EXPECT_EQ(event_steps(), (std::vector<std::string>{"pulling", "changed:pull"}));
}

TEST_F(MirrorSync, CancelTakesEffectBeforeTheNextPage) {
  feed_.rows["clients.Client"] = {client("c1", "a"), client("c2", "b")};
  server_.on(kPull, [&](const LoggedRequest& r) {
    EXPECT_TRUE(cancel_sync_run("sqlite:" + std::string(kDbName)));
    return feed_.page(r);
  });
  const auto result = pull({{"page_size", 1}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->cancelled);
  EXPECT_EQ(result->rows_fetched, 1u);
  EXPECT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(ids("clients"), std::vector<std::string>{"c1"});
  EXPECT_FALSE(cancel_sync_run(kDbName));
}

TEST_F(MirrorSync, RebootstrapWipesOnlyTheRequestedLabelsAndKeepsTheOthersPositions) {
  exec("INSERT INTO clients (id) VALUES ('c-kept')");
  exec("INSERT INTO sales (id, local_pending) VALUES ('s-old', 0), ('s-null', NULL), ('s-pending', 1)");
  exec(R"(INSERT INTO local_meta (key, value) VALUES
          ('mobile_sync_last_server_time', '2024-01-01T00:00:00Z'),
          ('mobile_sync_cursors', '{"clients.Client":["2024-01-01T00:00:00Z","7"],"sales.QuickSale":["2024-01-01T00:00:00Z","3"]}'),
          ('mobile_sync_bootstrap_done', '["clients.Client","sales.QuickSale"]'),
          ('mobile_sync_bootstrapped', '1'))");
  feed_.rows["sales.QuickSale"] = {sale("s-new")};
  feed_.min_valid_cursor = "2024-03-01T00:00:00Z";
  serve_feed(kPull);
  serve_feed(kBootstrap);
  const auto products_before = db::table_version(path_, "products");

  const auto result = pull({{"labels", {"sales.QuickSale"}}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->mode, "rebootstrap");
  EXPECT_EQ(ids("sales"), (std::vector<std::string>{"s-new", "s-pending"}));
  EXPECT_EQ(ids("clients"), std::vector<std::string>{"c-kept"});
  EXPECT_EQ(server_.routes(), (std::vector<std::string>{kPull, kBootstrap}));
  EXPECT_EQ(server_.requests()[1].json_body()["cursors"], json({{"clients.Client", {"2024-01-01T00:00:00Z", "7"}}}));
  const auto cursors = json::parse(*meta("mobile_sync_cursors"));
  EXPECT_EQ(cursors["clients.Client"], json({"2024-01-01T00:00:00Z", "7"}));
  EXPECT_EQ(meta("mobile_sync_bootstrap_done"), R"(["clients.Client","sales.QuickSale"])");
  EXPECT_EQ(meta("mobile_sync_anchors_refreshed_at"), "0");
  EXPECT_EQ(meta("mobile_sync_min_valid_cursor"), "2024-03-01T00:00:00Z");
  EXPECT_GT(db::table_version(path_, "products"), products_before);
  EXPECT_EQ(event_steps(), (std::vector<std::string>{"pulling", "bootstrapping", "bootstrapping:sales.QuickSale",
                                                     "bootstrapping:sales.QuickSale", "ready", "changed:rebootstrap"}));
}

TEST_F(MirrorSync, AFullRebootstrapResetsEveryPosition) {
  exec("INSERT INTO clients (id) VALUES ('c-gone')");
  exec(R"(INSERT INTO local_meta (key, value) VALUES
          ('mobile_sync_last_server_time', '2024-01-01T00:00:00Z'),
          ('mobile_sync_cursors', '{"clients.Client":["2024-01-01T00:00:00Z","7"]}'),
          ('mobile_sync_bootstrap_done', '["clients.Client"]'))");
  feed_.min_valid_cursor = "2024-03-01T00:00:00Z";
  feed_.rows["clients.Client"] = {client("c-new", "n")};
  serve_feed(kPull);
  serve_feed(kBootstrap);
  const auto result = pull();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(ids("clients"), std::vector<std::string>{"c-new"});
  EXPECT_EQ(server_.requests()[1].json_body()["cursors"], json::object());
  EXPECT_EQ(json::parse(*meta("mobile_sync_cursors")), json({{"clients.Client", {"2024-05-01T00:00:00Z", "1"}}}));

  // With automatic rebootstrap off nothing is wiped.
  const auto again = pull({{"disable_auto_rebootstrap", true}});
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->mode, "pull");
}

TEST_F(MirrorSync, AnchorsSkipARefusedModelAndAFutureStampIsStale) {
  exec("INSERT INTO clients (id) VALUES ('c1'), ('c2')");
  exec("INSERT INTO suppliers (id) VALUES ('s1'), ('s2')");
  exec("UPDATE suppliers SET is_deleted = 1 WHERE id = 's2'");
  // A stamp a day ahead (a clock once set forward) does not hold refreshes off.
  exec("INSERT INTO local_meta (key, value) VALUES ('mobile_sync_anchors_refreshed_at', '" +
       std::to_string(db::unix_time_millis() + anchors_interval_ms) + "')");
  serve_feed(kPull);
  server_.on("POST /api/v2/mobile-sync/anchors/", [](const LoggedRequest& r) {
    const auto body = r.json_body();
    if (body["model"] == "clients.Client") return Reply{403, "", {}, {}, false};
    EXPECT_EQ(body["ids"], json({"s1"}));
    return Reply::json({{"as_of", "2024-05-01T00:00:00Z"}, {"anchors", {{"s1", 1250.5}, {"missing", "3"}}}});
  });
  const auto result = pull({{"refresh_anchors", true}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->anchors_refreshed);
  EXPECT_EQ(rows("SELECT balance_anchor, balance_anchor_as_of FROM suppliers WHERE id = 's1'")[0],
            json({{"balance_anchor", "1250.5"}, {"balance_anchor_as_of", "2024-05-01T00:00:00Z"}}));
  EXPECT_EQ(rows("SELECT balance_anchor FROM clients WHERE id = 'c1'")[0]["balance_anchor"], nullptr);
  const auto stamp = std::stoll(*meta("mobile_sync_anchors_refreshed_at"));
  EXPECT_LE(stamp, db::unix_time_millis());

  // Within a day of a refresh nothing is asked.
  const auto before = server_.requests().size();
  const auto again = pull({{"refresh_anchors", true}});
  ASSERT_TRUE(again) << again.error();
  EXPECT_FALSE(again->anchors_refreshed);
  EXPECT_EQ(server_.requests().size(), before + 1);
}

TEST_F(MirrorSync, MirrorRunsOfOneDatabaseTakeTurns) {
  feed_.rows["clients.Client"] = {client("c1", "a")};
  std::promise<void> first_arrived;
  std::atomic<int> calls = 0;
  server_.on(kPull, [&](const LoggedRequest& r) {
    auto reply = feed_.page(r);
    if (++calls == 1) {
      first_arrived.set_value();
      reply.delay = std::chrono::milliseconds(400);
    }
    return reply;
  });
  auto first = std::async(std::launch::async, [&] { return pull(); });
  first_arrived.get_future().wait();
  auto second = std::async(std::launch::async, [&] { return pull(); });
  const auto a = first.get();
  const auto b = second.get();
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  const auto log = server_.requests();
  ASSERT_EQ(log.size(), 2u);
  // The second run starts from the cursors the first one saved.
  EXPECT_EQ(log[1].json_body()["cursors"], json({{"clients.Client", {"2024-05-01T00:00:00Z", "1"}}}));

  // A run waiting for its turn stops when it is cancelled.
  std::promise<void> held;
  std::atomic<bool> once = false;
  server_.on(kPull, [&](const LoggedRequest& r) {
    if (!once.exchange(true)) held.set_value();
    auto reply = feed_.page(r);
    reply.delay = std::chrono::milliseconds(400);
    return reply;
  });
  auto holder = std::async(std::launch::async, [&] { return pull(); });
  held.get_future().wait();
  auto waiter = std::async(std::launch::async, [&] { return pull(); });
  // The holder's request takes 400 ms; by then the waiter has registered.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_TRUE(cancel_sync_run(kDbName));
  // The cancel reaches the newest registration: the waiting run.
  const auto waited = waiter.get();
  ASSERT_TRUE(waited) << waited.error();
  EXPECT_TRUE(waited->cancelled);
  ASSERT_TRUE(holder.get());
  EXPECT_EQ(server_.requests().size(), 3u);
}

struct BadReply {
  std::string name;
  Reply reply;
  std::string error_prefix;
};

class MirrorBadReplies : public MirrorSync, public ::testing::WithParamInterface<BadReply> {};

TEST_P(MirrorBadReplies, EndTheRunWithTheirText) {
  const auto& c = GetParam();
  server_.on(kPull, [&](const LoggedRequest&) { return c.reply; });
  server_.on("GET /api/elsewhere/", [](const LoggedRequest&) { return Reply::json(json::object()); });
  const auto result = pull();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().substr(0, c.error_prefix.size()), c.error_prefix) << result.error();
  EXPECT_EQ(server_.requests().size(), 1u);
  EXPECT_FALSE(meta("mobile_sync_last_sync_at"));
  EXPECT_EQ(event_steps(), std::vector<std::string>{"pulling"});
}

std::string deep_json(int depth) { return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']'); }

INSTANTIATE_TEST_SUITE_P(
    Cases, MirrorBadReplies,
    ::testing::Values(
        BadReply{"html", {200, "<html>login</html>", {}, {}, false}, "pull HTTP 200: invalid JSON response: "},
        BadReply{"empty", {200, "", {}, {}, false}, "pull HTTP 200: invalid JSON response: "},
        BadReply{"redirect", {302, "moved", {{"Location", "/api/elsewhere/"}}, {}, false}, "pull HTTP 302: moved"},
        BadReply{"unavailable", {503, "down", {}, {}, false}, "pull HTTP 503: down"},
        BadReply{"dropped", {200, "", {}, {}, true}, "pull network error: "},
        BadReply{"too_deep", {200, deep_json(200), {}, {}, false},
                 "pull HTTP 200: invalid JSON response: nesting deeper than 128 levels"}),
    [](const auto& info) { return info.param.name; });

// A server's error page may hold anything (a password in a stack trace):
// the run's error keeps a short excerpt of it only.
TEST_F(MirrorSync, AnErrorPageReachesTheErrorAsAShortExcerpt) {
  const std::string page = "خطأ داخلي " + std::string(4000, '.') + " DATABASE_PASSWORD=hunter2";
  server_.on(kPull, [&](const LoggedRequest&) { return Reply{500, page, {}, {}, false}; });
  const auto pulled = pull();
  ASSERT_FALSE(pulled);
  EXPECT_EQ(pulled.error(), "pull HTTP 500: " + truncate_error_text(page));
  EXPECT_EQ(pulled.error().find("hunter2"), std::string::npos);

  server_.on(kBootstrap, [&](const LoggedRequest&) { return Reply{500, page, {}, {}, false}; });
  const auto booted = bootstrap({{"labels", {"clients.Client"}}});
  ASSERT_FALSE(booted);
  EXPECT_EQ(booted.error(), "bootstrap HTTP 500: " + truncate_error_text(page));
  EXPECT_LT(booted.error().size(), 600u);
}

TEST_F(MirrorSync, AnEndlessServerIsAskedPageCapTimes) {
  server_.on(kPull, [](const LoggedRequest&) {
    return Reply::json({{"results", {{"clients.Client", {{"rows", json::array()}, {"next_cursor", {"t", "x"}}}}}}});
  });
  const auto result = pull({{"max_pages", 3}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(server_.requests().size(), 3u);
  EXPECT_FALSE(result->cancelled);
  EXPECT_TRUE(meta("mobile_sync_last_sync_at"));
}

TEST_F(MirrorSync, BytesThatAreNotUtf8ReadAsReplacementCharacters) {
  server_.on(kPull, [](const LoggedRequest&) {
    return Reply{200, std::string(R"({"results":{"clients.Client":{"rows":[{"id":"c1","client_name":"a)") + "\xff\xfe" + R"("}]}}})",
                 {}, {}, false};
  });
  const auto result = pull({{"timeout_ms", 18446744073709551615ull}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(rows("SELECT client_name FROM clients")[0]["client_name"], "a\uFFFD\uFFFD");
}

TEST_F(MirrorSync, OnlyHttpAddressesAreUsed) {
  auto bad = config();
  bad.api_base_url = "file:///etc";
  const auto result = pull_mirror(sink_, bad, path_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "invalid API base URL (only http:// and https:// addresses are used): file:///etc");
}

class MirrorPage : public MirrorSync {
 protected:
  Result<SyncPageOutcome> apply(const json& results, bool fresh_bootstrap = false) {
    auto pools = db::get_or_open_pools(path_);
    EXPECT_TRUE(pools);
    return apply_sync_page(SyncPage{path_, nullptr, *pools, results, cache_, cursors_, changed_, deleted_, false, fresh_bootstrap});
  }
  ColumnCache cache_;
  CursorMap cursors_{{"clients.Client", {"t", "9"}}};
  IdLists changed_;
  IdLists deleted_;
};

TEST_F(MirrorPage, AFailureInTheLastLabelLeavesThePageUnwritten) {
  exec("CREATE TRIGGER refuse BEFORE INSERT ON sale_items BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const json results = {{"clients.Client", {{"rows", {client("c1", "a")}}}},
                        {"sales.QuickSaleItem", {{"rows", {{{"id", "i1"}, {"sale", "s1"}}}}}}};
  const auto outcome = apply(results);
  ASSERT_FALSE(outcome);
  EXPECT_NE(outcome.error().find("refused"), std::string::npos) << outcome.error();
  EXPECT_TRUE(ids("clients").empty());
  EXPECT_FALSE(meta("mobile_sync_cursors"));
}

TEST_F(MirrorPage, AFreshBootstrapReconcilesATableHoldingPendingRows) {
  exec("INSERT INTO sales (id, client_uuid, local_pending) VALUES ('local-1', 'U', 1)");
  const json results = {{"sales.QuickSale", {{"rows", {sale("900", "U")}}}}};
  const auto outcome = apply(results, true);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(ids("sales"), std::vector<std::string>{"900"});
  EXPECT_EQ(meta("mobile_sync_cursors"), R"({"clients.Client":["t","9"]})");
}

TEST_F(MirrorPage, ChangedIdListsStopGrowingAtTheCap) {
  changed_["clients.Client"] = std::vector<std::string>(4999, "x");
  json page = json::array();
  for (int i = 0; i < 3; ++i) page.push_back(client("c" + std::to_string(i), "n"));
  ASSERT_TRUE(apply({{"clients.Client", {{"rows", page}}}}));
  EXPECT_EQ(changed_["clients.Client"].size(), 5002u);
  ASSERT_TRUE(apply({{"clients.Client", {{"rows", page}}}}));
  EXPECT_EQ(changed_["clients.Client"].size(), 5002u);
}

}  // namespace
}  // namespace kesto::offline::sync
