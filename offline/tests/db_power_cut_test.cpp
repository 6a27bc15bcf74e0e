// What the till calls saved on the device survives a power cut: sale jobs
// written to the outbox with their journal rows, and mirror pages of a
// bootstrap, each acknowledged write is present and whole after the cut,
// and the file passes SQLite's integrity check. A whole bootstrap run
// counts only rows that are on the disk, and the rows on the disk are
// exactly those its stored cursor has passed. An outbox push never sends a
// job while an acceptance it waits for is not yet on the disk, and what it
// answered as sent is on the disk once it answers. The cut comes at a random
// write, sync or truncation of the database files; half of the trials let a
// random part of the unsynced writes reach the disk.
//
// KESTO_POWER_CUT_TRIALS (default 100) sets the number of trials of each
// kind and KESTO_POWER_CUT_SEED the seed; both are printed.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kesto/offline/db/database_commands.hpp"
#include "kesto/offline/db/layout.hpp"
#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/sync/mirror.hpp"
#include "kesto/offline/sync/page_apply.hpp"
#include "kesto/offline/sync/push.hpp"
#include "kesto/offline/sync/runs.hpp"
#include "kesto/offline/sync/sync_state.hpp"
#include "support/mirror_feed.hpp"
#include "support/power_cut_vfs.hpp"
#include "support/temp_folder.hpp"

namespace kesto::offline {
namespace {

using nlohmann::json;
using testing::PowerCutVfs;
using testing::TempFolder;

constexpr const char* kDbName = "sqlite:shop.db";

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

std::uint64_t trial_count() { return std::max<std::uint64_t>(1, env_number("KESTO_POWER_CUT_TRIALS", 100)); }

std::uint64_t seed() {
  static const std::uint64_t value = env_number("KESTO_POWER_CUT_SEED", std::random_device{}());
  return value;
}

// Every row of a query on the file as it lies on disk, opened with the
// system's own VFS after the restart.
class Disk {
 public:
  explicit Disk(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, "unix") != SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << file << ": " << sqlite3_errmsg(db_);
    }
    // The checkpoint at the close need not wait for the disk.
    sqlite3_exec(db_, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
  }
  Disk(const Disk&) = delete;
  Disk& operator=(const Disk&) = delete;
  ~Disk() { sqlite3_close_v2(db_); }

  // The rows, or nothing when the statement fails (a table the cut took
  // away with its creation).
  std::optional<std::vector<std::vector<std::string>>> rows(const std::string& sql) {
    std::vector<std::vector<std::string>> out;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return std::nullopt;
    int rc = 0;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        const auto* text = sqlite3_column_text(stmt, c);
        row.emplace_back(text ? reinterpret_cast<const char*>(text) : "<null>");
      }
      out.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) return std::nullopt;
    return out;
  }

  std::string integrity() {
    const auto found = rows("PRAGMA integrity_check");
    if (!found) return sqlite3_errmsg(db_);
    return found->size() == 1 ? (*found)[0][0] : "rows: " + std::to_string(found->size());
  }

 private:
  sqlite3* db_ = nullptr;
};

std::vector<db::SqlStatement> create_statements(std::initializer_list<std::string_view> tables) {
  std::vector<db::SqlStatement> statements;
  for (auto table : tables) {
    for (auto& sql : db::layout::local_table_statements(*db::layout::find_local_table(table))) {
      statements.push_back({std::move(sql), nullptr});
    }
  }
  return statements;
}

// A sale of a few lines, long enough to spread over several pages.
std::string sale_payload(std::uint64_t trial, int job) {
  json lines = json::array();
  for (int line = 0; line < 12; ++line) {
    lines.push_back({{"product", "p-" + std::to_string(line)},
                     {"product_name", "منتج رقم " + std::to_string(line) + std::string(120, 'x')},
                     {"quantity", line + 1},
                     {"unit_price", "2.500"}});
  }
  return json{{"client_uuid", "sale-" + std::to_string(trial) + "-" + std::to_string(job)},
              {"items", lines},
              {"total_amount", "97.500"}}
      .dump();
}

struct Trials {
  TempFolder folder;
  PowerCutVfs vfs;
  std::mt19937_64 random{seed()};
  std::uint64_t lost = 0;  // acknowledged writes missing or damaged after a cut
  std::uint64_t cut_midway = 0;  // trials whose cut came before their last write

  std::filesystem::path database() { return folder.path() / "shop.db"; }

  void fresh_database() {
    db::close_database(folder.path(), kDbName);
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(database().string() + suffix);
  }

  // The write connection as the test wants it (the shipped one unless a
  // test turns it down to show what the check catches).
  void set_synchronous(const char* level) {
    auto pools = db::get_or_open_pools(database());
    ASSERT_TRUE(pools) << pools.error();
    auto lease = pools->write->acquire();
    ASSERT_TRUE(lease);
    ASSERT_TRUE((*lease)->execute(std::string("PRAGMA synchronous = ") + level));
  }

  // The cut: at one of the `span` operations of the writes, or (in about
  // one trial of five) after the last of them.
  void arm(std::uint64_t span, std::uint64_t trial) {
    const auto survivors = trial % 2 == 0 ? PowerCutVfs::Survivors::none : PowerCutVfs::Survivors::random_part;
    vfs.cut_after(1 + random() % (span + span / 4 + 1), survivors, random);
  }

  void power_cut_and_restart(std::uint64_t trial) {
    if (vfs.cut()) ++cut_midway;
    const auto survivors = trial % 2 == 0 ? PowerCutVfs::Survivors::none : PowerCutVfs::Survivors::random_part;
    vfs.cut_now(survivors, random);
    db::close_database(folder.path(), kDbName);
    vfs.reboot();
  }
};

struct QueueJob {
  std::string client_uuid;
  std::string payload;
};

// Sale jobs with their journal rows, one batch each, until the cut.
std::vector<QueueJob> write_jobs(Trials& t, std::uint64_t trial) {
  std::vector<QueueJob> acknowledged;
  for (int job = 0; job < 6; ++job) {
    QueueJob written{"sale-" + std::to_string(trial) + "-" + std::to_string(job), sale_payload(trial, job)};
    const std::vector<db::SqlStatement> batch = {
        {"INSERT INTO offline_queue (client_uuid, type, status, payload_json, retry_count, next_attempt_at, "
         "created_at, updated_at) VALUES ($1, 'sale_create', 'pending', $2, 0, 0, $3, $3)",
         json::array({written.client_uuid, written.payload, 1767218100000 + job})},
        {"INSERT INTO offline_queue_journal (job_id, client_uuid, type, status, created_at, payload_json) "
         "VALUES (last_insert_rowid(), $1, 'sale_create', 'pending', '2025-12-31T22:15:00Z', $2)",
         json::array({written.client_uuid, written.payload})}};
    if (!db::execute_batch(t.folder.path(), kDbName, batch)) break;  // the power went
    acknowledged.push_back(std::move(written));
  }
  return acknowledged;
}

// Counts what the disk lost of the acknowledged jobs; a job is whole when
// its queue row and its journal row are both there with the same payload.
std::uint64_t check_jobs(Trials& t, const std::vector<QueueJob>& acknowledged) {
  Disk disk(t.database());
  EXPECT_EQ(disk.integrity(), "ok");
  std::uint64_t lost = 0;
  for (const auto& job : acknowledged) {
    const auto found = disk.rows(
        "SELECT q.payload_json, j.payload_json FROM offline_queue q JOIN offline_queue_journal j ON j.job_id = q.id "
        "WHERE q.client_uuid = '" + job.client_uuid + "'");
    if (!found || found->size() != 1 || (*found)[0][0] != job.payload || (*found)[0][1] != job.payload) ++lost;
  }
  // A batch is atomic: no queue row without its journal row, or the reverse.
  const auto halves = disk.rows(
      "SELECT id FROM offline_queue WHERE id NOT IN (SELECT job_id FROM offline_queue_journal) "
      "UNION ALL SELECT job_id FROM offline_queue_journal WHERE job_id NOT IN (SELECT id FROM offline_queue)");
  if (halves) EXPECT_EQ(halves->size(), 0u);
  return lost;
}

// One trial of sale jobs; `span` is the number of operations of a trial
// without a cut (0 while measuring it).
std::uint64_t queue_trial(Trials& t, std::uint64_t trial, std::uint64_t span, const char* synchronous = nullptr) {
  t.fresh_database();
  EXPECT_TRUE(db::execute_batch(t.folder.path(), kDbName, create_statements({"offline_queue", "offline_queue_journal"})));
  if (synchronous != nullptr) t.set_synchronous(synchronous);
  const auto before = t.vfs.operations();
  if (span > 0) t.arm(span, trial);
  const auto acknowledged = write_jobs(t, trial);
  const auto used = t.vfs.operations() - before;
  t.power_cut_and_restart(trial);
  t.lost += check_jobs(t, acknowledged);
  return used;
}

// Pages of products as the bootstrap writes them: rows and cursor in one
// transaction.
json product_page(int page) {
  json rows = json::array();
  for (int row = 0; row < 40; ++row) {
    const std::string id = std::to_string(page * 40 + row);
    rows.push_back({{"id", id},
                    {"product_name", "صنف " + id + std::string(60, 'y')},
                    {"barcode", "629" + id},
                    {"sale_price", "1.250"},
                    {"updated_at", "2025-12-31T22:15:00Z"}});
  }
  return {{"products.Product", {{"rows", rows}}}};
}

sync::SyncCursor page_cursor(int page) { return {"2025-12-31T22:15:00Z", std::to_string(page * 40 + 39)}; }

std::uint64_t page_trial(Trials& t, std::uint64_t trial, std::uint64_t span) {
  t.fresh_database();
  std::vector<db::SqlStatement> create = create_statements({"local_meta"});
  for (const auto& table : db::layout::local_layout().mirror_tables) {
    if (table.table != "products") continue;
    for (auto& sql : db::layout::mirror_table_statements(table)) create.push_back({std::move(sql), nullptr});
  }
  EXPECT_TRUE(db::execute_batch(t.folder.path(), kDbName, create));
  auto pools = db::get_or_open_pools(t.database());
  EXPECT_TRUE(pools);
  if (!pools) return 0;

  const auto before = t.vfs.operations();
  if (span > 0) t.arm(span, trial);
  sync::ColumnCache cache;
  sync::CursorMap cursors;
  sync::IdLists changed;
  sync::IdLists deleted;
  sync::LabelSet done;
  std::set<std::string, std::less<>> without_pending;
  int acknowledged = 0;
  for (int page = 0; page < 5; ++page) {
    const json results = product_page(page);
    cursors["products.Product"] = page_cursor(page);
    const auto applied = sync::apply_sync_page(
        sync::SyncPage{t.database(), &done, *pools, results, cache, cursors, changed, deleted, false, true, &without_pending});
    if (!applied) break;
    acknowledged = page + 1;
  }
  const auto used = t.vfs.operations() - before;
  pools = {};
  t.power_cut_and_restart(trial);

  Disk disk(t.database());
  EXPECT_EQ(disk.integrity(), "ok");
  for (int page = 0; page < acknowledged; ++page) {
    for (const auto& row : product_page(page)["products.Product"]["rows"]) {
      const auto found = disk.rows("SELECT product_name, barcode, sale_price FROM products WHERE id = '" +
                                   row["id"].get<std::string>() + "'");
      const std::vector<std::string> expected = {row["product_name"], row["barcode"], row["sale_price"]};
      if (!found || found->size() != 1 || (*found)[0] != expected) {
        ++t.lost;
        break;
      }
    }
  }
  // The stored cursor is the last acknowledged page's, or that of a page
  // whose commit reached the disk before the cut took its answer.
  if (acknowledged > 0) {
    const auto stored = disk.rows("SELECT value FROM local_meta WHERE key = 'mobile_sync_cursors'");
    const auto cursor_text = [](int page) {
      return sync::cursors_to_text({{"products.Product", page_cursor(page)}});
    };
    const bool current = stored && stored->size() == 1 &&
                         ((*stored)[0][0] == cursor_text(acknowledged - 1) || (*stored)[0][0] == cursor_text(acknowledged));
    if (!current) ++t.lost;
  }
  return used;
}

// A bootstrap of products in pages of 40 from a server in the test. Its
// count of rows (the run's result, or the last progress event when the
// cut ended the run) must be on the disk, and the products on the disk
// must be exactly the first ones up to the stored cursor.
struct BootstrapTrial {
  testing::LoopbackServer server;
  testing::MirrorFeed feed;
  std::mutex mutex;
  std::uint64_t counted = 0;

  static constexpr int kProducts = 200;

  BootstrapTrial() {
    for (int i = 0; i < kProducts; ++i) {
      feed.rows["products.Product"].push_back(
          {{"id", std::to_string(i)}, {"product_name", "صنف " + std::to_string(i) + std::string(60, 'z')}});
    }
    server.on("POST /api/v2/mobile-sync/bootstrap/", [this](const testing::LoggedRequest& r) { return feed.page(r); });
  }

  auto run_config() const {
    return sync::read_sync_request_config({{"db_name", "shop.db"}, {"api_base_url", server.api_base()},
                                           {"access_token", "t"}, {"page_size", 40},
                                           {"refresh_anchors", false}, {"labels", {"products.Product"}}});
  }

  // The products' indexes on the disk, by name, and those the migrations
  // make.
  static std::optional<std::vector<std::vector<std::string>>> stored_indexes(Disk& disk) {
    return disk.rows("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL AND tbl_name = 'products' ORDER BY name");
  }
  static std::vector<std::vector<std::string>> layout_indexes() {
    std::vector<std::vector<std::string>> out;
    for (const auto& index : db::layout::mirror_table_indexes(*db::layout::find_mirror_table("products"))) {
      out.push_back({index.name, index.stored_sql()});
    }
    std::ranges::sort(out);
    return out;
  }

  // After the cut of `run`: the label is never done without its indexes;
  // the run after the restart ends with every product and every index on
  // the disk (another cut follows it).
  void resume(Trials& t, std::uint64_t trial) {
    {
      Disk disk(t.database());
      const auto done = disk.rows("SELECT value FROM local_meta WHERE key = 'mobile_sync_bootstrap_done'");
      const bool label_done = done && !done->empty() && (*done)[0][0].find("products.Product") != std::string::npos;
      if (label_done && stored_indexes(disk) != layout_indexes()) ++t.lost;
    }
    const auto config = run_config();
    ASSERT_TRUE(config);
    const auto guard = sync::register_sync_run("shop.db");
    const auto result = sync::bootstrap_mirror(t.database(), "bootstrap", nullptr, *config, guard);
    EXPECT_TRUE(result) << result.error();
    t.power_cut_and_restart(trial);

    Disk disk(t.database());
    EXPECT_EQ(disk.integrity(), "ok");
    const auto count = disk.rows("SELECT COUNT(*) FROM products");
    const auto indexes = stored_indexes(disk);
    if (!count || (*count)[0][0] != std::to_string(kProducts) || indexes != layout_indexes()) ++t.lost;
    EXPECT_EQ(indexes, layout_indexes());
  }

  std::uint64_t run(Trials& t, std::uint64_t trial, std::uint64_t span) {
    t.fresh_database();
    std::vector<db::SqlStatement> create = create_statements({"local_meta"});
    for (const auto& table : db::layout::local_layout().mirror_tables) {
      if (table.table != "products") continue;
      for (auto& sql : db::layout::mirror_table_statements(table)) create.push_back({std::move(sql), nullptr});
    }
    EXPECT_TRUE(db::execute_batch(t.folder.path(), kDbName, create));
    counted = 0;
    const sync::SyncEventSink sink = std::make_shared<const std::function<void(std::string_view, const json&)>>(
        [this](std::string_view name, const json& payload) {
          if (name != "kesto:sync-progress") return;
          const std::lock_guard lock(mutex);
          counted = std::max<std::uint64_t>(counted, payload["rows_fetched"].get<std::uint64_t>());
        });
    const auto config = run_config();
    EXPECT_TRUE(config);
    if (!config) return 0;

    const auto before = t.vfs.operations();
    if (span > 0) t.arm(span, trial);
    const auto guard = sync::register_sync_run("shop.db");
    const auto result = sync::bootstrap_mirror(t.database(), "bootstrap", sink, *config, guard);
    if (result) counted = result->rows_upserted;
    if (span == 0) EXPECT_EQ(counted, static_cast<std::uint64_t>(kProducts)) << (result ? "" : result.error());
    const auto used = t.vfs.operations() - before;
    t.power_cut_and_restart(trial);

    Disk disk(t.database());
    EXPECT_EQ(disk.integrity(), "ok");
    std::uint64_t passed = 0;
    if (const auto stored = disk.rows("SELECT value FROM local_meta WHERE key = 'mobile_sync_cursors'");
        stored && !stored->empty()) {
      const auto cursor = json::parse((*stored)[0][0])["products.Product"];
      passed = std::stoull(cursor[1].get<std::string>());
    }
    const auto found = disk.rows("SELECT id, product_name FROM products ORDER BY CAST(id AS INTEGER)");
    std::vector<std::vector<std::string>> expected;
    for (std::uint64_t i = 0; i < passed; ++i) {
      const auto& row = feed.rows["products.Product"][i];
      expected.push_back({row["id"], row["product_name"]});
    }
    const bool consistent = found && *found == expected;
    if (counted > passed || !consistent) ++t.lost;
    EXPECT_TRUE(consistent) << "the products on the disk are not those up to the stored cursor " << passed;
    return used;
  }
};

TEST(PowerCut, ABootstrapCountsOnlyRowsOnTheDiskAndItsRowsMatchItsCursor) {
  Trials t;
  BootstrapTrial boot;
  const auto trials = trial_count();
  const auto span = boot.run(t, 0, 0);
  ASSERT_GT(span, 0u);
  for (std::uint64_t trial = 1; trial <= trials; ++trial) boot.run(t, trial, span);
  std::cout << "power-cut trials: " << trials << " of bootstrap runs, seed " << seed() << "; " << t.cut_midway
            << " cut in the middle of the writes\n";
  EXPECT_GT(t.cut_midway, trials / 2);
  EXPECT_EQ(t.lost, 0u) << "bootstrap rows counted but lost, or rows and cursor apart (seed " << seed() << ")";
}

// The products fill without their indexes: a cut at any point leaves them
// built with the label done or out with it unfinished, never half built,
// and the run after the restart ends with them as the migrations make them.
TEST(PowerCut, ABootstrapCutWhileATableFillsWithoutItsIndexesEndsWithThemOnceResumed) {
  Trials t;
  BootstrapTrial boot;
  const auto trials = trial_count();
  const auto span = boot.run(t, 0, 0);
  ASSERT_GT(span, 0u);
  for (std::uint64_t trial = 1; trial <= trials; ++trial) {
    boot.run(t, trial, span);
    boot.resume(t, trial);
  }
  std::cout << "power-cut trials: " << trials << " of bootstrap runs resumed, seed " << seed() << "; " << t.cut_midway
            << " cut in the middle of the writes\n";
  EXPECT_GT(t.cut_midway, trials / 2);
  EXPECT_EQ(t.lost, 0u) << "rows or indexes missing once resumed (seed " << seed() << ")";
}

// A push of sales with edits of one client among them, four jobs to a
// batch: each edit waits for the one before it, which went two batches
// earlier. One run in three is cancelled while its third batch is out.
// After the cut, no edit the server received has an earlier edit still
// queued on the disk (its acceptance, lost, would send it again after the
// later one); a run that answered before the cut has every job it answered
// as sent off the disk.
struct PushTrial {
  testing::LoopbackServer server;
  std::mutex mutex;
  std::vector<std::int64_t> received;  // job ids, as their requests came
  std::int64_t next_id = 5000;
  bool cancel_at_third_batch = false;
  int batches = 0;

  static constexpr int kJobs = 48;
  static bool is_edit(int job) { return job % 8 == 0; }
  static bool cancelled_trial(std::uint64_t trial) { return trial % 3 == 2; }

  PushTrial() {
    const auto log = [this](const std::string& mutation_id) {
      received.push_back(std::stoll(mutation_id.substr(2)));
      return json{{"id", next_id++}};
    };
    server.on("POST /api/v2/mobile-sync/push-batch/", [this, log](const testing::LoggedRequest& r) {
      const std::lock_guard lock(mutex);
      if (++batches == 3 && cancel_at_third_batch) sync::cancel_sync_run("shop.db");
      json results = json::array();
      const auto body = r.json_body();
      for (const auto& op : body["operations"]) {
        results.push_back({{"status_code", 201}, {"data", log(op["mutation_id"].get<std::string>())}});
      }
      return testing::Reply::json({{"results", results}});
    });
    for (const char* route : {"POST /api/sales/", "PATCH /api/clients/7/"}) {
      server.on(route, [this, log](const testing::LoggedRequest& r) {
        const std::lock_guard lock(mutex);
        const auto found = r.headers.find("X-Offline-Mutation-Id");
        return testing::Reply::json(log(found == r.headers.end() ? "j-0" : found->second), 201);
      });
    }
  }

  std::uint64_t run(Trials& t, std::uint64_t trial, std::uint64_t span) {
    t.fresh_database();
    auto statements = create_statements({"offline_queue", "offline_queue_journal", "offline_id_aliases"});
    for (int job = 1; job <= kJobs; ++job) {
      const json payload = is_edit(job) ? json{{"name", "client " + std::to_string(job)}}
                                        : json{{"id", "offline-" + std::to_string(job)}, {"amount", "1.50"}};
      statements.push_back({"INSERT INTO offline_queue (id, client_uuid, type, status, entity_id, payload_json, retry_count, "
                            "created_at) VALUES ($1, $2, $3, 'pending', $4, $5, 0, $1)",
                            json::array({job, "j-" + std::to_string(job), is_edit(job) ? "client_edit" : "sale",
                                         is_edit(job) ? json("7") : json(), payload.dump()})});
      statements.push_back({"INSERT INTO offline_queue_journal (job_id, client_uuid, type, status, created_at, payload_json) "
                            "VALUES ($1, $2, $3, 'pending', '2025-12-31T22:15:00Z', $4)",
                            json::array({job, "j-" + std::to_string(job), is_edit(job) ? "client_edit" : "sale",
                                         payload.dump()})});
    }
    EXPECT_TRUE(db::execute_batch(t.folder.path(), kDbName, statements));
    {
      const std::lock_guard lock(mutex);
      received.clear();
      batches = 0;
      cancel_at_third_batch = cancelled_trial(trial);
    }
    auto config = sync::read_push_outbox_config({{"db_name", "shop.db"}, {"api_base_url", server.api_base()},
                                                 {"access_token", "t"}, {"ignore_backoff", true}, {"batch_size", 4}});
    EXPECT_TRUE(config);
    if (!config) return 0;

    const auto before = t.vfs.operations();
    if (span > 0) t.arm(span, trial);
    const auto result = sync::push_outbox(t.database(), nullptr, std::nullopt, *config);
    const bool answered_before_the_cut = result && !t.vfs.cut();
    if (span == 0) {
      EXPECT_TRUE(result && result->cancelled == cancelled_trial(trial));
      EXPECT_TRUE(result && (result->cancelled || result->sent == static_cast<std::uint64_t>(kJobs)));
    }
    const auto used = t.vfs.operations() - before;
    t.power_cut_and_restart(trial);

    Disk disk(t.database());
    EXPECT_EQ(disk.integrity(), "ok");
    std::set<std::int64_t> queued;
    if (const auto rows = disk.rows("SELECT id FROM offline_queue")) {
      for (const auto& row : *rows) queued.insert(std::stoll(row[0]));
    }
    const std::lock_guard lock(mutex);
    bool sound = true;
    for (const auto job : received) {
      for (int earlier = 8; is_edit(static_cast<int>(job)) && earlier < job; earlier += 8) {
        if (queued.contains(earlier)) sound = false;
      }
    }
    EXPECT_TRUE(sound) << "an edit went while the edit before it was not accepted on the disk";
    if (answered_before_the_cut) {
      for (const auto& outcome : result->outcomes) {
        if (outcome.outcome != "sent" || !queued.contains(outcome.job_id)) continue;
        sound = false;
        ADD_FAILURE() << "job " << outcome.job_id << " answered as sent is queued on the disk"
                      << (result->cancelled ? " after a cancel" : "");
      }
    }
    if (!sound) ++t.lost;
    return used;
  }
};

TEST(PowerCut, APushSendsNoJobBeforeWhatItWaitsForIsAcceptedOnTheDisk) {
  Trials t;
  PushTrial push;
  const auto trials = trial_count();
  // The operations of a whole run and of a cancelled one, uncut.
  const auto span = push.run(t, 0, 0);
  const auto cancelled_span = push.run(t, 2, 0);
  ASSERT_GT(span, 0u);
  ASSERT_GT(cancelled_span, 0u);
  for (std::uint64_t trial = 1; trial <= trials; ++trial) {
    push.run(t, trial, PushTrial::cancelled_trial(trial) ? cancelled_span : span);
  }
  std::cout << "power-cut trials: " << trials << " of outbox pushes, seed " << seed() << "; " << t.cut_midway
            << " cut in the middle of the writes\n";
  EXPECT_GT(t.cut_midway, trials / 2);
  EXPECT_EQ(t.lost, 0u) << "pushes that sent a job before what it waits for was on the disk (seed " << seed() << ")";
}

TEST(PowerCut, AcknowledgedQueueWritesAndBootstrapPagesSurvive) {
  Trials t;
  const auto trials = trial_count();
  const auto queue_span = queue_trial(t, 0, 0);
  const auto page_span = page_trial(t, 0, 0);
  ASSERT_GT(queue_span, 0u);
  ASSERT_GT(page_span, 0u);
  for (std::uint64_t trial = 1; trial <= trials; ++trial) queue_trial(t, trial, queue_span);
  const auto queue_lost = t.lost;
  for (std::uint64_t trial = 1; trial <= trials; ++trial) page_trial(t, trial, page_span);
  std::cout << "power-cut trials: " << trials << " of queue writes, " << trials << " of bootstrap pages, seed "
            << seed() << "; " << t.cut_midway << " cut in the middle of the writes\n";
  // Most cuts fall among the writes, not after them.
  EXPECT_GT(t.cut_midway, trials);
  EXPECT_EQ(queue_lost, 0u) << "acknowledged sale jobs lost (seed " << seed() << ")";
  EXPECT_EQ(t.lost - queue_lost, 0u) << "acknowledged bootstrap pages lost (seed " << seed() << ")";
}

// The check itself: with the write connection turned down to NORMAL, commits
// wait in the log for a checkpoint's sync, and a cut loses them.
TEST(PowerCut, TheCheckCatchesCommitsThatWereNeverSynced) {
  Trials t;
  queue_trial(t, 0, 0, "NORMAL");
  EXPECT_GT(t.lost, 0u);
}

}  // namespace
}  // namespace kesto::offline
