// The operations feed against plain SQL in the same run, on seeded shops of
// 1k, 10k and 100k documents with 0, 100 and 1,000 pending jobs:
// - local_operations, page size 30, with no filter, with type "sale" and
//   with an Arabic search; its time split into SQL and row conversion, the
//   overlay, items, filters and sort (milliseconds per call), and the
//   process's peak memory;
// - the plain SQL page: a UNION ALL of the eight section queries with ORDER
//   BY and LIMIT/OFFSET, stepped on the same file.
// Compare each local_operations figure with the plain page of its size.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/projections/operations_feed.hpp"
#include "shop_fixture.hpp"

namespace {

namespace db = kesto::offline::db;
namespace projections = kesto::offline::projections;

const std::filesystem::path& bench_dir() {
  static const auto dir = [] {
    auto path = std::filesystem::temp_directory_path() / ("kesto-projections-bench-" + std::to_string(getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
  }();
  return dir;
}

// One seeded shop per size, written on first use.
std::filesystem::path shop(std::size_t documents, std::size_t jobs) {
  static std::map<std::pair<std::size_t, std::size_t>, std::filesystem::path> files;
  auto& file = files[{documents, jobs}];
  if (file.empty()) {
    file = bench_dir() / ("shop-" + std::to_string(documents) + "-" + std::to_string(jobs) + ".db");
    if (auto written = kesto::testing::write_shop_fixture(file, {.seed = 7, .documents = documents, .jobs = jobs});
        !written) {
      throw std::runtime_error(written.error());
    }
  }
  return file;
}

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double ms(std::chrono::nanoseconds total, benchmark::IterationCount iterations) {
  return std::chrono::duration<double, std::milli>(total).count() / static_cast<double>(iterations);
}

void BM_LocalOperations(benchmark::State& state) {
  const auto documents = static_cast<std::size_t>(state.range(0));
  const auto jobs = static_cast<std::size_t>(state.range(1));
  projections::LocalOperationsParams params;
  params.page_size = 30;
  if (state.range(2) == 1) params.type = "sale";
  if (state.range(2) == 2) params.search = "احمد";
  auto pools = db::get_or_open_pools(shop(documents, jobs));
  if (!pools) throw std::runtime_error(pools.error());
  projections::FeedTimings timings;
  for (auto _ : state) {
    auto snapshot = projections::ReadSnapshot::begin(*pools->read);
    if (!snapshot) throw std::runtime_error(snapshot.error());
    auto answer = projections::local_operations(*snapshot, params, &timings);
    if (!answer) throw std::runtime_error(answer.error());
    benchmark::DoNotOptimize(answer);
  }
  state.counters["sql_ms"] = ms(timings.sql, state.iterations());
  state.counters["overlay_ms"] = ms(timings.overlay, state.iterations());
  state.counters["items_ms"] = ms(timings.items, state.iterations());
  state.counters["filters_ms"] = ms(timings.filters, state.iterations());
  state.counters["sort_ms"] = ms(timings.sort, state.iterations());
  state.counters["peak_rss_mb"] = peak_rss_mb();
}

constexpr const char* kPlainPage =
    "SELECT s.id, s.amount, COALESCE(NULLIF(s.sale_date, ''), s.created_at) AS d, c.client_name AS name "
    "FROM sales s LEFT JOIN clients c ON c.id = CAST(s.client AS TEXT) WHERE COALESCE(s.is_deleted, 0) = 0 "
    "UNION ALL SELECT r.id, r.total_amount, COALESCE(NULLIF(r.return_date, ''), r.created_at), c.client_name "
    "FROM sale_returns r LEFT JOIN clients c ON c.id = CAST(r.client AS TEXT) WHERE COALESCE(r.is_deleted, 0) = 0 "
    "UNION ALL SELECT r.id, r.total_amount, COALESCE(NULLIF(r.return_date, ''), r.created_at), s.supplier_name "
    "FROM purchase_returns r LEFT JOIN suppliers s ON s.id = CAST(r.supplier AS TEXT) "
    "WHERE COALESCE(r.is_deleted, 0) = 0 "
    "UNION ALL SELECT cp.id, cp.amount, COALESCE(NULLIF(cp.payment_date, ''), cp.created_at), c.client_name "
    "FROM client_payments cp LEFT JOIN clients c ON c.id = CAST(cp.client AS TEXT) "
    "WHERE COALESCE(cp.is_deleted, 0) = 0 "
    "UNION ALL SELECT p.id, p.amount, COALESCE(NULLIF(p.purchase_date, ''), p.created_at), s.supplier_name "
    "FROM purchases p LEFT JOIN suppliers s ON s.id = CAST(p.supplier AS TEXT) WHERE COALESCE(p.is_deleted, 0) = 0 "
    "UNION ALL SELECT sp.id, sp.amount, COALESCE(NULLIF(sp.payment_date, ''), sp.created_at), s.supplier_name "
    "FROM supplier_payments sp LEFT JOIN suppliers s ON s.id = CAST(sp.supplier AS TEXT) "
    "WHERE COALESCE(sp.is_deleted, 0) = 0 "
    "UNION ALL SELECT e.id, e.amount, e.created_at, ec.name FROM expenses e LEFT JOIN expense_categories ec "
    "ON ec.id = CAST(e.category AS TEXT) WHERE COALESCE(e.is_deleted, 0) = 0 "
    "UNION ALL SELECT id, amount, created_at, NULL FROM fund_transfers WHERE COALESCE(is_deleted, 0) = 0 "
    "ORDER BY d DESC LIMIT 30 OFFSET 0";

void BM_PlainSqlPage(benchmark::State& state) {
  const auto file = shop(static_cast<std::size_t>(state.range(0)), 0);
  sqlite3* conn = nullptr;
  if (sqlite3_open_v2(file.c_str(), &conn, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    throw std::runtime_error("cannot open the bench shop");
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(conn, kPlainPage, -1, &stmt, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(conn));
  for (auto _ : state) {
    std::size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int column = 0; column < 4; ++column) {
        benchmark::DoNotOptimize(sqlite3_column_text(stmt, column));
        bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, column));
      }
    }
    sqlite3_reset(stmt);
    benchmark::DoNotOptimize(bytes);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(conn);
  state.counters["peak_rss_mb"] = peak_rss_mb();
}

// documents, pending jobs, filter (0 none, 1 type "sale", 2 an Arabic search)
BENCHMARK(BM_LocalOperations)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 100, 1000}, {0}})
    ->ArgsProduct({{1000, 100000}, {100}, {1, 2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSqlPage)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
