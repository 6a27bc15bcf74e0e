// The mirror side of the sync engine against plain SQLite in the same run:
// - a bootstrap of 50k products with their units and 500k sale items from a
//   server in the process (pages built beforehand), page sizes 1000 and 2000,
//   against a prepared INSERT of the same rows with a transaction per page:
//   compare rows per second; peak memory (peak_rss_mb) and the longest wait
//   of a concurrent one-row write (write_wait_p99_ms, write_wait_max_ms)
//   come with the bootstrap; the same at 6k, 24k and 120k rows in pages of
//   1000 (a twelfth products, a twelfth units, the rest sale items), for the
//   time against the row count (it must grow linearly);
// - parsing one page's JSON;
// - a pull of 1000 sales into a mirror of 500k sales holding 1k pending
//   rows, against the same mirror with none.
// KESTO_BENCH_SYNC_SCALE (default 1) divides the row counts for a quick run.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "bench_folder.hpp"
#include "kesto/offline/db/layout.hpp"
#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/db/transaction.hpp"
#include "kesto/offline/sync/labels.hpp"
#include "kesto/offline/sync/mirror.hpp"
#include "support/loopback_server.hpp"

namespace {

namespace db = kesto::offline::db;
namespace sync = kesto::offline::sync;
using nlohmann::json;
using kesto::offline::testing::LoggedRequest;
using kesto::offline::testing::LoopbackServer;
using kesto::offline::testing::Reply;

int scale() {
  static const int s = std::max(1, std::atoi(std::getenv("KESTO_BENCH_SYNC_SCALE") ? std::getenv("KESTO_BENCH_SYNC_SCALE") : "1"));
  return s;
}

const std::filesystem::path& folder() {
  static const kesto::bench::BenchFolder dir{"kesto-sync-bench"};
  return dir.path();
}

void run_sql(sqlite3* conn, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string text = error ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error(text + ": " + sql);
  }
}

// A fresh database file with the mirror tables and local_meta.
std::filesystem::path fresh_database(const std::string& name) {
  const auto path = folder() / name;
  if (auto pools = db::take_database_pools(path)) db::shutdown_pool_pair(*pools);
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
  sqlite3* conn = nullptr;
  sqlite3_open(path.c_str(), &conn);
  run_sql(conn, "PRAGMA journal_mode=WAL");
  for (const auto& table : db::layout::local_layout().mirror_tables) {
    for (const auto& sql : db::layout::mirror_table_statements(table)) run_sql(conn, sql);
  }
  for (const auto& sql : db::layout::local_table_statements(*db::layout::find_local_table("local_meta"))) run_sql(conn, sql);
  sqlite3_close(conn);
  return path;
}

json product(int i) {
  return {{"id", i}, {"product_name", "منتج " + std::to_string(i)}, {"barcode", std::to_string(6290000000000LL + i)},
          {"category", i % 20}, {"sale_price", "12.50"}, {"purchase_price", "9.75"}, {"is_active", true}, {"unit", "قطعة"}};
}
json unit(int i) {
  return {{"id", i}, {"product", i}, {"unit_name", "كرتونة"}, {"conversion_factor", "12"}, {"sale_price", "140.00"}};
}
json sale_item(int i) {
  return {{"id", i}, {"sale", i / 4}, {"product", i % 50000}, {"quantity", "2"}, {"price", "12.50"}, {"total_price", "25.00"}};
}

struct Label {
  std::string name;
  int count;
  json (*row)(int);
};

// `rows` rows in all (divided by the scale): a twelfth products, a twelfth
// units, the rest sale items.
std::vector<Label> bootstrap_labels(int rows) {
  const int n = rows / scale();
  return {{"products.Product", n / 12, product}, {"products.ProductUnit", n / 12, unit}, {"sales.QuickSaleItem", n - 2 * (n / 12), sale_item}};
}

constexpr int kFullRows = 600000;

// Every page of every label as the text of its entry in a reply, by
// (label, offset).
using Pages = std::map<std::pair<std::string, int>, std::string>;
const Pages& pages_for(int page_size, int rows) {
  static std::map<std::pair<int, int>, Pages> cache;
  auto& pages = cache[{page_size, rows}];
  if (!pages.empty()) return pages;
  for (const auto& label : bootstrap_labels(rows)) {
    for (int offset = 0; offset < label.count; offset += page_size) {
      const int end = std::min(label.count, offset + page_size);
      json rows = json::array();
      for (int i = offset; i < end; ++i) rows.push_back(label.row(i + 1));
      json entry = {{"rows", std::move(rows)}};
      entry[end < label.count ? "next_cursor" : "resume_cursor"] = {"2024-05-01T00:00:00Z", std::to_string(end)};
      pages[{label.name, offset}] = entry.dump();
    }
  }
  return pages;
}

// The reply to a request: the next page of each label asked, put together
// from the prepared texts.
std::string reply_text(const Pages& pages, const json& body) {
  std::string text = R"({"server_time":"2024-05-01T00:00:00Z","results":{)";
  bool first = true;
  for (const auto& asked : body["labels"]) {
    const auto label = asked.get<std::string>();
    int offset = 0;
    if (body["cursors"].contains(label)) offset = std::stoi(body["cursors"][label][1].get<std::string>());
    const auto page = pages.find({label, offset});
    if (page == pages.end()) continue;
    text += (first ? "\"" : ",\"") + label + "\":" + page->second;
    first = false;
  }
  return text + "}}";
}

// Sent uncompressed: compressing is the server's cost, not the mirror's.
constexpr const char* kPlain = "application/octet-stream";

Reply serve(const Pages& pages, const LoggedRequest& r) { return Reply{200, reply_text(pages, r.json_body()), {}, {}, false, kPlain}; }

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_Bootstrap(benchmark::State& state) {
  const int page_size = static_cast<int>(state.range(0));
  const int all_rows = static_cast<int>(state.range(1));
  const auto& pages = pages_for(page_size, all_rows);
  LoopbackServer server;
  server.on("POST /api/v2/mobile-sync/bootstrap/", [&](const LoggedRequest& r) { return serve(pages, r); });
  json labels = json::array();
  std::int64_t rows = 0;
  for (const auto& l : bootstrap_labels(all_rows)) {
    labels.push_back(l.name);
    rows += l.count;
  }
  const auto config = *sync::read_sync_request_config({{"db_name", "boot.db"}, {"api_base_url", server.api_base()},
                                                       {"access_token", "t"}, {"page_size", page_size},
                                                       {"max_pages_per_label", 100000}, {"refresh_anchors", false},
                                                       {"labels", labels}});
  std::vector<double> waits;
  for (auto _ : state) {
    state.PauseTiming();
    const auto path = fresh_database("boot.db");
    auto pools = *db::get_or_open_pools(path);
    std::atomic<bool> done = false;
    // A one-row write beside the bootstrap: how long it waits for the page
    // transactions.
    std::thread writer([&] {
      while (!done) {
        const auto start = std::chrono::steady_clock::now();
        if (auto tx = db::Transaction::begin_immediate(*pools.write)) {
          (void)tx->connection().execute("INSERT OR REPLACE INTO local_meta (key, value) VALUES ('bench', 'x')");
          (void)tx->commit();
        }
        waits.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    state.ResumeTiming();
    const auto guard = sync::register_sync_run("boot.db");
    const auto result = sync::bootstrap_mirror(path, "bootstrap", nullptr, config, guard);
    state.PauseTiming();
    done = true;
    writer.join();
    if (!result || result->rows_upserted != static_cast<std::uint64_t>(rows)) {
      state.SkipWithError(result ? "not every row arrived" : result.error().c_str());
      break;
    }
    state.ResumeTiming();
  }
  std::ranges::sort(waits);
  state.SetItemsProcessed(state.iterations() * rows);
  if (!waits.empty()) {
    state.counters["write_wait_p99_ms"] = waits[waits.size() * 99 / 100];
    state.counters["write_wait_max_ms"] = waits.back();
  }
  state.counters["peak_rss_mb"] = peak_rss_mb();
}
// Page size, rows.
void bootstrap_sizes(benchmark::internal::Benchmark* b) {
  for (const int rows : {6000, 24000, 120000, kFullRows}) b->Args({1000, rows});
  b->Args({2000, kFullRows});
}
BENCHMARK(BM_Bootstrap)->Apply(bootstrap_sizes)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The same rows through one prepared INSERT per table, a transaction per page.
void BM_PlainInsert(benchmark::State& state) {
  const int page_size = static_cast<int>(state.range(0));
  std::vector<std::pair<std::string, json>> parsed;
  std::int64_t rows = 0;
  for (const auto& [key, text] : pages_for(page_size, static_cast<int>(state.range(1)))) {
    auto page = json::parse(text);
    parsed.emplace_back(key.first, std::move(page["rows"]));
    rows += static_cast<std::int64_t>(parsed.back().second.size());
  }
  for (auto _ : state) {
    state.PauseTiming();
    const auto path = fresh_database("plain.db");
    sqlite3* conn = nullptr;
    sqlite3_open(path.c_str(), &conn);
    run_sql(conn, "PRAGMA synchronous=NORMAL");
    state.ResumeTiming();
    for (const auto& [label, page] : parsed) {
      const auto* entry = sync::find_sync_label(label);
      std::vector<std::string> columns;
      for (const auto& [name, value] : page[0].items()) columns.push_back(name);
      std::string sql = "INSERT INTO \"" + entry->table + "\" (";
      for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", \"" : "\"") + columns[i] + "\"";
      sql += ") VALUES (";
      for (std::size_t i = 0; i < columns.size(); ++i) sql += i ? ", ?" : "?";
      sql += ")";
      sqlite3_stmt* stmt = nullptr;
      run_sql(conn, "BEGIN IMMEDIATE");
      sqlite3_prepare_v2(conn, sql.c_str(), -1, &stmt, nullptr);
      for (const auto& row : page) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
          const auto& v = row[columns[i]];
          const int at = static_cast<int>(i + 1);
          if (v.is_string()) sqlite3_bind_text(stmt, at, v.get_ref<const std::string&>().c_str(), -1, SQLITE_TRANSIENT);
          else if (v.is_boolean()) sqlite3_bind_int(stmt, at, v.get<bool>());
          else if (v.is_number_integer()) sqlite3_bind_int64(stmt, at, v.get<std::int64_t>());
          else sqlite3_bind_null(stmt, at);
        }
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
      }
      sqlite3_finalize(stmt);
      run_sql(conn, "COMMIT");
    }
    state.PauseTiming();
    sqlite3_close(conn);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_PlainInsert)->Apply(bootstrap_sizes)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_ParsePage(benchmark::State& state) {
  const auto& pages = pages_for(static_cast<int>(state.range(0)), kFullRows);
  const auto text = reply_text(pages, {{"labels", {"sales.QuickSaleItem"}}, {"cursors", json::object()}});
  for (auto _ : state) benchmark::DoNotOptimize(json::parse(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParsePage)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

// A pull of 1000 changed sales (with client uuids, so pending rows are
// looked for) into 500k mirrored sales, with 0 or 1000 of them pending.
void BM_PullIntoLargeMirror(benchmark::State& state) {
  const int pending = static_cast<int>(state.range(0));
  const int mirrored = 500000 / scale();
  const auto path = fresh_database("pull-" + std::to_string(pending) + ".db");
  {
    sqlite3* conn = nullptr;
    sqlite3_open(path.c_str(), &conn);
    run_sql(conn, "BEGIN");
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(conn, "INSERT INTO sales (id, client_uuid, amount, local_pending) VALUES (?1, ?2, '10.00', ?3)", -1, &stmt, nullptr);
    for (int i = 0; i < mirrored; ++i) {
      const auto id = std::to_string(i);
      sqlite3_bind_text(stmt, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(stmt, 2, ("uuid-" + id).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(stmt, 3, i < pending ? 1 : 0);
      sqlite3_step(stmt);
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    run_sql(conn, "COMMIT");
    sqlite3_close(conn);
  }
  json rows = json::array();
  for (int i = 0; i < 1000; ++i) rows.push_back({{"id", "s" + std::to_string(i)}, {"client_uuid", "new-" + std::to_string(i)}, {"amount", "5.00"}});
  const std::string page = json{{"results", {{"sales.QuickSale", {{"rows", rows}}}}}}.dump();
  LoopbackServer server;
  server.on("POST /api/v2/mobile-sync/pull/", [&](const LoggedRequest&) { return Reply{200, page, {}, {}, false, kPlain}; });
  const auto config = *sync::read_sync_request_config({{"db_name", "pull.db"}, {"api_base_url", server.api_base()},
                                                       {"access_token", "t"}, {"refresh_anchors", false},
                                                       {"labels", {"sales.QuickSale"}}});
  for (auto _ : state) {
    const auto result = sync::pull_mirror(nullptr, config, path);
    if (!result) {
      state.SkipWithError(result.error().c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_PullIntoLargeMirror)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
