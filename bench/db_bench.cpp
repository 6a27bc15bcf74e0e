// The local database layer against plain SQLite in the same run:
// - db_upsert_bulk of 10k and 100k rows (5 columns, and the 49 columns of
//   products) against a prepared INSERT loop in one transaction on the same
//   file: compare the items (rows) per second of each pair;
// - a 50k-row db_query turned into JSON against stepping the same rows
//   without JSON: rows and bytes per second;
// - the wait for a read connection with eight readers and a writer against
//   one reader alone: p50 and p99 in microseconds;
// - what syncing every commit costs: a sale job with its journal row
//   (execute_sqlite_batch_tx, jobs per second) and a bootstrap page of 1000
//   products (rows per second), on the write connection as shipped
//   (synchronous FULL) against the same with synchronous NORMAL.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_folder.hpp"
#include "kesto/offline/db/database_commands.hpp"
#include "kesto/offline/db/layout.hpp"
#include "kesto/offline/db/names.hpp"
#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/db/values.hpp"
#include "kesto/offline/sync/page_apply.hpp"

namespace {

namespace db = kesto::offline::db;
using nlohmann::json;

const std::filesystem::path& config_dir() {
  static const kesto::bench::BenchFolder dir{"kesto-db-bench"};
  return dir.path();
}

constexpr const char* kDbName = "bench.db";

std::filesystem::path db_path() { return config_dir() / kDbName; }

void must(const kesto::Result<json>& result) {
  if (!result) throw std::runtime_error(result.error());
}

void exec(const std::string& sql) { must(db::query_database(config_dir(), kDbName, sql, nullptr)); }

struct Shape {
  std::string table;
  std::vector<std::string> columns;
};

// 5 columns, or the 49 columns of products from the shared layout.
const Shape& shape(int columns) {
  static const Shape five{"bench_five", {"id", "name", "price", "qty", "note"}};
  static const Shape products = [] {
    Shape s{"products", {"id"}};
    for (const auto& table : db::layout::local_layout().mirror_tables) {
      if (table.table == "products") s.columns.insert(s.columns.end(), table.columns.begin(), table.columns.end());
    }
    return s;
  }();
  return columns == 5 ? five : products;
}

void create_table(const Shape& s) {
  exec("DROP TABLE IF EXISTS \"" + s.table + "\"");
  std::string sql = "CREATE TABLE \"" + s.table + "\" (id TEXT PRIMARY KEY";
  for (std::size_t i = 1; i < s.columns.size(); ++i) sql += ", \"" + s.columns[i] + "\"";
  exec(sql + ")");
}

json make_rows(const Shape& s, int count) {
  json rows = json::array();
  for (int r = 0; r < count; ++r) {
    json row = json::array({"id" + std::to_string(r)});
    for (std::size_t c = 1; c < s.columns.size(); ++c) {
      if (c % 3 == 0) row.push_back(r * 0.25);
      else if (c % 3 == 1) row.push_back(r + static_cast<int>(c));
      else row.push_back("v" + std::to_string(c));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void BM_UpsertBulk(benchmark::State& state) {
  const Shape& s = shape(static_cast<int>(state.range(1)));
  const json rows = make_rows(s, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    create_table(s);
    state.ResumeTiming();
    auto written = db::upsert_bulk(config_dir(), kDbName, s.table, s.columns, rows, std::nullopt);
    if (!written) state.SkipWithError(written.error().c_str());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The plain loop: one prepared INSERT, native values bound, one transaction.
void BM_PreparedInsertLoop(benchmark::State& state) {
  const Shape& s = shape(static_cast<int>(state.range(1)));
  const json rows = make_rows(s, static_cast<int>(state.range(0)));
  std::string sql = "INSERT INTO \"" + s.table + "\" VALUES (?";
  for (std::size_t i = 1; i < s.columns.size(); ++i) sql += ", ?";
  sql += ")";
  for (auto _ : state) {
    state.PauseTiming();
    create_table(s);
    auto pools = db::get_or_open_pools(db_path());
    auto lease = pools->write->acquire();
    state.ResumeTiming();
    sqlite3* handle = (*lease)->handle();
    sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(handle, sql.c_str(), -1, &stmt, nullptr);
    for (const auto& row : rows) {
      for (std::size_t c = 0; c < row.size(); ++c) {
        const auto index = static_cast<int>(c + 1);
        const json& v = row[c];
        if (v.is_string()) {
          const auto& text = v.get_ref<const std::string&>();
          sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        } else if (v.is_number_float()) {
          sqlite3_bind_double(stmt, index, v.get<double>());
        } else {
          sqlite3_bind_int64(stmt, index, v.get<std::int64_t>());
        }
      }
      sqlite3_step(stmt);
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void upsert_args(benchmark::internal::Benchmark* b) {
  for (int rows : {10000, 100000}) {
    for (int columns : {5, 49}) b->Args({rows, columns});
  }
  b->ArgNames({"rows", "columns"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_UpsertBulk)->Apply(upsert_args);
BENCHMARK(BM_PreparedInsertLoop)->Apply(upsert_args);

constexpr int kQueryRows = 50000;

void fill_query_table() {
  static bool filled = false;
  if (filled) return;
  const Shape& s = shape(49);
  create_table(s);
  must(db::upsert_bulk(config_dir(), kDbName, s.table, s.columns, make_rows(s, kQueryRows), std::nullopt));
  filled = true;
}

void BM_QueryToJson(benchmark::State& state) {
  fill_query_table();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto rows = db::query_database(config_dir(), kDbName, "SELECT * FROM products", nullptr);
    if (!rows) state.SkipWithError(rows.error().c_str());
    const std::string text = db::encode_rows_response(*rows);
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * kQueryRows);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// The same rows stepped and read column by column, without JSON.
void BM_QueryStepOnly(benchmark::State& state) {
  fill_query_table();
  auto pools = db::get_or_open_pools(db_path());
  for (auto _ : state) {
    auto lease = pools->read->acquire();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2((*lease)->handle(), "SELECT * FROM products", -1, &stmt, nullptr);
    std::size_t seen = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const int columns = sqlite3_column_count(stmt);
      for (int c = 0; c < columns; ++c) seen += static_cast<std::size_t>(sqlite3_column_bytes(stmt, c));
    }
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(seen);
  }
  state.SetItemsProcessed(state.iterations() * kQueryRows);
}

BENCHMARK(BM_QueryToJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryStepOnly)->Unit(benchmark::kMillisecond);

// Readers run a short indexed lookup in a loop; each acquire's wait is
// recorded. With `writer`, one thread keeps writing meanwhile.
void BM_ReadConnectionWait(benchmark::State& state) {
  fill_query_table();
  const int readers = static_cast<int>(state.range(0));
  const bool writer = state.range(1) != 0;
  exec("CREATE TABLE IF NOT EXISTS bench_writes (id INTEGER PRIMARY KEY, v)");
  auto pools = db::get_or_open_pools(db_path());
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::vector<std::vector<double>> waits(static_cast<std::size_t>(readers));
    std::thread write_thread;
    if (writer) {
      write_thread = std::thread([&] {
        while (!stop) {
          auto written = db::exec_database(config_dir(), kDbName, "INSERT INTO bench_writes (v) VALUES (1)", nullptr);
          if (!written) throw std::runtime_error(written.error());
        }
      });
    }
    std::vector<std::thread> threads;
    for (int r = 0; r < readers; ++r) {
      threads.emplace_back([&, r] {
        auto& mine = waits[static_cast<std::size_t>(r)];
        for (int n = 0; n < 500; ++n) {
          const auto start = std::chrono::steady_clock::now();
          auto lease = pools->read->acquire();
          mine.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
          auto stmt = (*lease)->prepare("SELECT product_name FROM products WHERE id = ?1");
          const json id = "id" + std::to_string((n * 7919 + r) % kQueryRows);
          (void)db::bind_json_param(*stmt, 1, id);
          (void)stmt->step();
        }
      });
    }
    for (auto& t : threads) t.join();
    stop = true;
    if (write_thread.joinable()) write_thread.join();
    std::vector<double> all;
    for (const auto& w : waits) all.insert(all.end(), w.begin(), w.end());
    std::ranges::sort(all);
    state.counters["p50_us"] = all[all.size() / 2];
    state.counters["p99_us"] = all[all.size() * 99 / 100];
  }
}

BENCHMARK(BM_ReadConnectionWait)
    ->Args({1, 0})
    ->Args({8, 1})
    ->ArgNames({"readers", "writer"})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The write connection of `db_name` at the level of the benchmark's
// argument (0: NORMAL, 1: FULL); back at FULL when the run ends.
class Synchronous {
 public:
  Synchronous(const char* db_name, std::int64_t full) : db_name_(db_name) { set(full ? "FULL" : "NORMAL"); }
  ~Synchronous() { set("FULL"); }

 private:
  void set(const char* level) {
    auto pools = db::get_or_open_pools(config_dir() / db_name_);
    if (!pools) throw std::runtime_error(pools.error());
    auto lease = pools->write->acquire();
    if (!lease || !(*lease)->execute(std::string("PRAGMA synchronous = ") + level)) {
      throw std::runtime_error("cannot set synchronous");
    }
  }
  const char* db_name_;
};

std::vector<db::SqlStatement> table_statements(std::string_view table) {
  std::vector<db::SqlStatement> statements;
  for (auto& sql : db::layout::local_table_statements(*db::layout::find_local_table(table))) {
    statements.push_back({std::move(sql), nullptr});
  }
  return statements;
}

void BM_QueueWrite(benchmark::State& state) {
  constexpr const char* kQueueDb = "bench-queue.db";
  auto create = table_statements("offline_queue");
  for (auto& statement : table_statements("offline_queue_journal")) create.push_back(std::move(statement));
  must(db::execute_batch(config_dir(), kQueueDb, create));
  const Synchronous level(kQueueDb, state.range(0));
  json lines = json::array();
  for (int line = 0; line < 5; ++line) {
    lines.push_back({{"product", "p" + std::to_string(line)}, {"quantity", 1}, {"unit_price", "2.500"}});
  }
  const std::string payload = json{{"items", lines}, {"total_amount", "12.500"}}.dump();
  std::int64_t job = 0;
  for (auto _ : state) {
    const std::string uuid = "sale-" + std::to_string(state.range(0)) + "-" + std::to_string(job++);
    const std::vector<db::SqlStatement> batch = {
        {"INSERT INTO offline_queue (client_uuid, type, status, payload_json, retry_count, next_attempt_at, "
         "created_at, updated_at) VALUES ($1, 'sale_create', 'pending', $2, 0, 0, $3, $3)",
         json::array({uuid, payload, job})},
        {"INSERT INTO offline_queue_journal (job_id, client_uuid, type, status, created_at, payload_json) "
         "VALUES (last_insert_rowid(), $1, 'sale_create', 'pending', '2025-12-31T22:15:00Z', $2)",
         json::array({uuid, payload})}};
    must(db::execute_batch(config_dir(), kQueueDb, batch));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BootstrapPage(benchmark::State& state) {
  namespace sync = kesto::offline::sync;
  constexpr const char* kMirrorDb = "bench-mirror.db";
  const auto path = config_dir() / kMirrorDb;
  std::vector<db::SqlStatement> create = table_statements("local_meta");
  for (const auto& table : db::layout::local_layout().mirror_tables) {
    if (table.table != "products") continue;
    for (auto& sql : db::layout::mirror_table_statements(table)) create.push_back({std::move(sql), nullptr});
  }
  must(db::execute_batch(config_dir(), kMirrorDb, create));
  const Synchronous level(kMirrorDb, state.range(0));
  auto pools = db::get_or_open_pools(path);
  if (!pools) throw std::runtime_error(pools.error());
  sync::ColumnCache cache;
  sync::CursorMap cursors;
  sync::IdLists changed;
  sync::IdLists deleted;
  sync::LabelSet done;
  std::set<std::string, std::less<>> without_pending;
  constexpr int kRows = 1000;
  int page = 0;
  for (auto _ : state) {
    state.PauseTiming();
    json rows = json::array();
    for (int row = 0; row < kRows; ++row) {
      const std::string id = std::to_string(state.range(0)) + "-" + std::to_string(page * kRows + row);
      rows.push_back({{"id", id}, {"product_name", "صنف " + id}, {"barcode", "629" + id}, {"sale_price", "1.250"},
                      {"unit", "قطعة"}, {"is_active", true}, {"updated_at", "2025-12-31T22:15:00Z"}});
    }
    const json results = {{"products.Product", {{"rows", std::move(rows)}}}};
    cursors["products.Product"] = {"2025-12-31T22:15:00Z", std::to_string(++page)};
    changed.clear();
    state.ResumeTiming();
    auto applied = sync::apply_sync_page(
        sync::SyncPage{path, &done, *pools, results, cache, cursors, changed, deleted, false, true, &without_pending});
    if (!applied) state.SkipWithError(applied.error().c_str());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_QueueWrite)->ArgNames({"full"})->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_BootstrapPage)->ArgNames({"full"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  db::close_all_pools_at_exit();
  std::filesystem::remove_all(config_dir());
}
