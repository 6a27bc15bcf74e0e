// The operations feed against plain SQL in the same run, on seeded shops of
// 1k, 10k and 100k documents with 0, 100 and 1,000 pending jobs:
// - local_operations, page size 30, with no filter, with type "sale" and
//   with an Arabic search; its time split into SQL and row conversion, the
//   overlay, items, filters and sort (milliseconds per call), and the
//   process's peak memory;
// - the plain SQL page: a UNION ALL of the eight section queries with ORDER
//   BY and LIMIT/OFFSET, stepped on the same file.
// Compare each local_operations figure with the plain page of its size.
//
// The statements on the same shops: the fund statement of fund 1 (page
// size 200) and the client and supplier statements of party 1, against a
// window query (SUM(...) OVER (ORDER BY ...)) that runs the same party's
// balance over the same tables in SQL.
//
// On shops made for them (statement_shops.hpp), with the peak memory of each
// benchmark (the high-water mark is reset before it; call_peak_mb, where it
// is given, is that mark above what the process held at the reset):
// - the fund statement over 10k and 100k movements of one fund (0, 20 and
//   50% mixed sales) against a window query that gives the same running
//   balances (checked once, movement by movement, before timing);
// - the client and supplier statements of one party with 10k and 100k
//   documents (30% of the client's with an item line) against window queries;
// - the dashboard over a year of 10k and 100k sales with payment lines and
//   items, 5k and 50k products, 0 and 1k pending sales, against the SQL
//   aggregates of its sections, chart, balances, stock and recent operations.
//
// Each Kesto benchmark also times its SQL baseline on the same file just
// before it (the median of a few runs) and reports `ratio`: its own time per
// call over the baseline's.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench_folder.hpp"
#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/projections/client_statement.hpp"
#include "kesto/offline/projections/dashboard.hpp"
#include "kesto/offline/projections/fund_statement.hpp"
#include "kesto/offline/projections/supplier_statement.hpp"
#include "kesto/offline/projections/operations_feed.hpp"
#include "shop_fixture.hpp"
#include "statement_shops.hpp"

namespace {

namespace db = kesto::offline::db;
namespace projections = kesto::offline::projections;

const std::filesystem::path& bench_dir() {
  static const kesto::bench::BenchFolder dir{"kesto-projections-bench"};
  return dir.path();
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

// The median time in milliseconds of a few runs of `run`.
template <class Run>
double median_ms(Run run) {
  std::vector<double> times;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::ranges::sort(times);
  return times[times.size() / 2];
}

// Times the calls of a Kesto benchmark by hand and reports their ratio to
// the same-run baseline.
class RatioClock {
 public:
  explicit RatioClock(double baseline_ms) : baseline_ms_(baseline_ms) {}
  void start() { started_ = std::chrono::steady_clock::now(); }
  void stop() { total_ += std::chrono::steady_clock::now() - started_; }
  void report(benchmark::State& state) const {
    state.counters["baseline_ms"] = baseline_ms_;
    state.counters["ratio"] = ms(total_, state.iterations()) / baseline_ms_;
  }

 private:
  double baseline_ms_;
  std::chrono::steady_clock::time_point started_;
  std::chrono::nanoseconds total_{0};
};

// Steps a statement to its end; the number of rows.
std::size_t step_all(sqlite3* conn, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(conn, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(conn));
  std::size_t rows = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    for (int column = 0; column < sqlite3_column_count(stmt); ++column) {
      benchmark::DoNotOptimize(sqlite3_column_text(stmt, column));
    }
    ++rows;
  }
  sqlite3_finalize(stmt);
  return rows;
}

sqlite3* open_read_only(const std::filesystem::path& file) {
  sqlite3* conn = nullptr;
  if (sqlite3_open_v2(file.c_str(), &conn, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    throw std::runtime_error("cannot open the bench shop");
  }
  return conn;
}

// The median time of stepping every statement of `sqls` to its end on its
// own read-only connection to the file.
double sql_baseline_ms(const std::filesystem::path& file, const std::vector<std::string>& sqls) {
  sqlite3* conn = open_read_only(file);
  const double median = median_ms([&] {
    for (const auto& sql : sqls) benchmark::DoNotOptimize(step_all(conn, sql));
  });
  sqlite3_close(conn);
  return median;
}

// The plain SQL page: the eight sections in one UNION ALL, newest first.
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
  RatioClock clock(sql_baseline_ms(shop(documents, jobs), {kPlainPage}));
  for (auto _ : state) {
    clock.start();
    auto snapshot = projections::ReadSnapshot::begin(*pools->read);
    if (!snapshot) throw std::runtime_error(snapshot.error());
    auto answer = projections::local_operations(*snapshot, params, &timings);
    if (!answer) throw std::runtime_error(answer.error());
    benchmark::DoNotOptimize(answer);
    clock.stop();
  }
  clock.report(state);
  state.counters["sql_ms"] = ms(timings.sql, state.iterations());
  state.counters["overlay_ms"] = ms(timings.overlay, state.iterations());
  state.counters["items_ms"] = ms(timings.items, state.iterations());
  state.counters["filters_ms"] = ms(timings.filters, state.iterations());
  state.counters["sort_ms"] = ms(timings.sort, state.iterations());
  state.counters["peak_rss_mb"] = peak_rss_mb();
}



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

// The running balance of party 1 in SQL, one window over its documents.
constexpr const char* kWindowQueries[] = {
    "SELECT id, SUM(v) OVER (ORDER BY d, rowid ROWS UNBOUNDED PRECEDING) FROM ("
    "SELECT id, -CAST(amount AS REAL) AS v, created_at AS d, rowid FROM expenses WHERE CAST(fund AS TEXT) = '1' "
    "AND COALESCE(is_deleted, 0) = 0 UNION ALL SELECT id, CAST(amount AS REAL), created_at, rowid FROM fund_deposits "
    "WHERE CAST(fund AS TEXT) = '1' UNION ALL SELECT id, CASE WHEN dest_fund = '1' THEN 1 ELSE -1 END * "
    "CAST(amount AS REAL), created_at, rowid FROM fund_transfers WHERE CAST(source_fund AS TEXT) = '1' OR dest_fund = '1' "
    "UNION ALL SELECT id, CAST(amount AS REAL), payment_date, rowid FROM client_payments WHERE CAST(fund AS TEXT) = '1' "
    "AND COALESCE(is_deleted, 0) = 0)",
    "SELECT id, SUM(v) OVER (ORDER BY d, rowid ROWS UNBOUNDED PRECEDING) FROM ("
    "SELECT id, CASE WHEN payment_type = 'credit' THEN CAST(amount AS REAL) ELSE 0 END AS v, sale_date AS d, rowid "
    "FROM sales WHERE CAST(client AS TEXT) = '1' AND COALESCE(is_deleted, 0) = 0 UNION ALL SELECT id, "
    "-CAST(amount AS REAL), payment_date, rowid FROM client_payments WHERE CAST(client AS TEXT) = '1' AND "
    "COALESCE(is_deleted, 0) = 0 UNION ALL SELECT id, -CAST(total_amount AS REAL), return_date, rowid FROM sale_returns "
    "WHERE CAST(client AS TEXT) = '1' AND COALESCE(is_deleted, 0) = 0)",
    "SELECT id, SUM(v) OVER (ORDER BY d, rowid ROWS UNBOUNDED PRECEDING) FROM ("
    "SELECT id, CASE WHEN payment_type IN ('cash', 'bank') THEN 0 ELSE CAST(amount AS REAL) END AS v, purchase_date AS d, "
    "rowid FROM purchases WHERE CAST(supplier AS TEXT) = '1' AND COALESCE(is_deleted, 0) = 0 UNION ALL SELECT id, "
    "-CAST(amount AS REAL), payment_date, rowid FROM supplier_payments WHERE CAST(supplier AS TEXT) = '1' AND "
    "COALESCE(is_deleted, 0) = 0 UNION ALL SELECT id, -CAST(total_amount AS REAL), return_date, rowid FROM "
    "purchase_returns WHERE CAST(supplier AS TEXT) = '1' AND COALESCE(is_deleted, 0) = 0)",
};

// kind: 0 fund statement, 1 client statement, 2 supplier statement.
void BM_Statement(benchmark::State& state) {
  const auto file = shop(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  RatioClock clock(sql_baseline_ms(file, {kWindowQueries[state.range(2)]}));
  for (auto _ : state) {
    clock.start();
    // The party statements as the command answers them: their JSON text.
    std::optional<std::string> error;
    if (state.range(2) == 0) {
      auto answer = projections::local_fund_statement(file, {.fund_id = "1", .page_size = 200});
      if (!answer) error = answer.error();
      benchmark::DoNotOptimize(answer);
    } else {
      auto answer = state.range(2) == 1 ? projections::local_client_statement_text(file, {.client_id = "1"})
                                        : projections::local_supplier_statement_text(file, {.supplier_id = "1"});
      if (!answer) error = answer.error();
      benchmark::DoNotOptimize(answer);
    }
    if (error) throw std::runtime_error(*error);
    clock.stop();
  }
  clock.report(state);
  state.counters["peak_rss_mb"] = peak_rss_mb();
}

void BM_StatementWindowQuery(benchmark::State& state) {
  const auto file = shop(static_cast<std::size_t>(state.range(0)), 0);
  sqlite3* conn = nullptr;
  if (sqlite3_open_v2(file.c_str(), &conn, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    throw std::runtime_error("cannot open the bench shop");
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(conn, kWindowQueries[state.range(1)], -1, &stmt, nullptr) != SQLITE_OK) {
    throw std::runtime_error(sqlite3_errmsg(conn));
  }
  for (auto _ : state) {
    double last = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) last = sqlite3_column_double(stmt, 1);
    sqlite3_reset(stmt);
    benchmark::DoNotOptimize(last);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(conn);
  state.counters["peak_rss_mb"] = peak_rss_mb();
}

// documents, pending jobs, statement kind
BENCHMARK(BM_Statement)->ArgsProduct({{1000, 10000, 100000}, {0, 1000}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
// documents, statement kind
BENCHMARK(BM_StatementWindowQuery)->ArgsProduct({{1000, 10000, 100000}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

// A line of /proc/self/status ("VmHWM:", "VmRSS:") in megabytes.
double status_mb(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field)) return std::stod(line.substr(field.size())) / 1024.0;
  }
  return 0;
}

// The high-water mark of the process's resident memory, reset (after the
// allocator has handed back what it keeps free) so that the next reading
// covers what runs after it. The mark starts at what the process holds
// then (the pools of every shop opened before, with their page caches):
// the resident megabytes at the reset, so that a reading can also tell
// what the calls after it took on top.
double reset_peak_rss() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  return status_mb("VmRSS:");
}
double peak_rss_since_reset_mb() { return status_mb("VmHWM:"); }

// peak_rss_mb (the process's high-water mark since the reset) and
// call_peak_mb (that mark above what the process held at the reset).
void report_peak(benchmark::State& state, double resident_at_reset_mb) {
  const double peak = peak_rss_since_reset_mb();
  state.counters["peak_rss_mb"] = peak;
  state.counters["call_peak_mb"] = peak - resident_at_reset_mb;
}

// One made shop per kind and size, written on first use.
template <class Write>
std::filesystem::path made_shop(const std::string& name, Write write) {
  static std::map<std::string, std::filesystem::path> files;
  auto& file = files[name];
  if (file.empty()) {
    file = bench_dir() / (name + ".db");
    write(file);
  }
  return file;
}

std::filesystem::path fund_shop(std::size_t movements, int mixed_percent) {
  return made_shop("fund-" + std::to_string(movements) + "-" + std::to_string(mixed_percent),
                   [&](const std::filesystem::path& file) { kesto::bench::write_fund_shop(file, movements, mixed_percent); });
}

// Fund 1's running balance in cents, oldest movement first.
constexpr const char* kFundWindow =
    "SELECT SUM(v) OVER (ORDER BY d ROWS UNBOUNDED PRECEDING) FROM ("
    "SELECT sale_date AS d, CAST(ROUND(amount * 100) AS INTEGER) AS v FROM sales WHERE payment_type = 'cash' AND "
    "CAST(fund AS TEXT) = '1' AND COALESCE(is_deleted, 0) = 0 "
    "UNION ALL SELECT s.sale_date, CAST(ROUND(p.amount * 100) AS INTEGER) FROM sale_payments p JOIN sales s ON s.id = "
    "p.sale WHERE CAST(p.fund AS TEXT) = '1' AND p.payment_method = 'cash' AND COALESCE(s.is_deleted, 0) = 0 "
    "UNION ALL SELECT payment_date, CAST(ROUND(amount * 100) AS INTEGER) FROM client_payments WHERE CAST(fund AS TEXT) "
    "= '1' AND COALESCE(is_deleted, 0) = 0 "
    "UNION ALL SELECT created_at, -CAST(ROUND(amount * 100) AS INTEGER) FROM expenses WHERE CAST(fund AS TEXT) = '1' "
    "AND COALESCE(is_deleted, 0) = 0 "
    "UNION ALL SELECT created_at, CAST(ROUND(amount * 100) AS INTEGER) FROM fund_deposits WHERE CAST(fund AS TEXT) = '1')";

std::vector<std::int64_t> window_balances(const std::filesystem::path& file) {
  sqlite3* conn = open_read_only(file);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(conn, kFundWindow, -1, &stmt, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(conn));
  std::vector<std::int64_t> balances;
  while (sqlite3_step(stmt) == SQLITE_ROW) balances.push_back(sqlite3_column_int64(stmt, 0));
  sqlite3_finalize(stmt);
  sqlite3_close(conn);
  return balances;
}

// The statement's running balances against the window query's, once per shop.
void check_fund_balances(const std::filesystem::path& file) {
  static std::map<std::filesystem::path, bool> checked;
  if (checked[file]) return;
  checked[file] = true;
  auto statement = projections::local_fund_statement(file, {.fund_id = "1", .page_size = 0});
  if (!statement) throw std::runtime_error(statement.error());
  const auto& transactions = (*statement)["transactions"];
  const auto expected = window_balances(file);
  if (transactions.size() != expected.size()) throw std::runtime_error("the fund statement and the window differ in length");
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const double after = transactions[transactions.size() - 1 - i]["balance_after"].get<double>();
    if (std::llround(after * 100) != expected[i]) throw std::runtime_error("the fund statement's balances differ");
  }
}

// movements, mixed-sale percent
void BM_FundStatementMade(benchmark::State& state) {
  const auto file = fund_shop(static_cast<std::size_t>(state.range(0)), static_cast<int>(state.range(1)));
  check_fund_balances(file);
  RatioClock clock(sql_baseline_ms(file, {kFundWindow}));
  const double resident = reset_peak_rss();
  for (auto _ : state) {
    clock.start();
    auto answer = projections::local_fund_statement(file, {.fund_id = "1", .page_size = 200});
    if (!answer) throw std::runtime_error(answer.error());
    benchmark::DoNotOptimize(answer);
    clock.stop();
  }
  clock.report(state);
  report_peak(state, resident);
}

void BM_FundWindowQuery(benchmark::State& state) {
  const auto file = fund_shop(static_cast<std::size_t>(state.range(0)), static_cast<int>(state.range(1)));
  sqlite3* conn = open_read_only(file);
  const double resident = reset_peak_rss();
  for (auto _ : state) benchmark::DoNotOptimize(step_all(conn, kFundWindow));
  sqlite3_close(conn);
  report_peak(state, resident);
}

BENCHMARK(BM_FundStatementMade)->ArgsProduct({{1000, 10000, 100000}, {0, 20, 50}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FundWindowQuery)->ArgsProduct({{1000, 10000, 100000}, {0, 20, 50}})->Unit(benchmark::kMillisecond);

std::filesystem::path party_shop(std::size_t documents) {
  return made_shop("party-" + std::to_string(documents),
                   [&](const std::filesystem::path& file) { kesto::bench::write_party_shop(file, documents); });
}

// documents, 1 client or 2 supplier statement
void BM_PartyStatementMade(benchmark::State& state) {
  const auto file = party_shop(static_cast<std::size_t>(state.range(0)));
  RatioClock clock(sql_baseline_ms(file, {kWindowQueries[state.range(1)]}));
  const double resident = reset_peak_rss();
  for (auto _ : state) {
    clock.start();
    auto answer = state.range(1) == 1 ? projections::local_client_statement_text(file, {.client_id = "1"})
                                      : projections::local_supplier_statement_text(file, {.supplier_id = "1"});
    if (!answer) throw std::runtime_error(answer.error());
    benchmark::DoNotOptimize(answer);
    clock.stop();
  }
  clock.report(state);
  report_peak(state, resident);
}

// documents, 1 client or 2 supplier window (the queries of BM_StatementWindowQuery)
void BM_PartyWindowQuery(benchmark::State& state) {
  const auto file = party_shop(static_cast<std::size_t>(state.range(0)));
  sqlite3* conn = open_read_only(file);
  reset_peak_rss();
  for (auto _ : state) benchmark::DoNotOptimize(step_all(conn, kWindowQueries[state.range(1)]));
  sqlite3_close(conn);
  state.counters["peak_rss_mb"] = peak_rss_since_reset_mb();
}

BENCHMARK(BM_PartyStatementMade)->ArgsProduct({{1000, 10000, 100000}, {1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PartyWindowQuery)->ArgsProduct({{1000, 10000, 100000}, {1, 2}})->Unit(benchmark::kMillisecond);

std::filesystem::path dashboard_shop(std::size_t sales, std::size_t products, std::size_t pending) {
  return made_shop("dashboard-" + std::to_string(sales) + "-" + std::to_string(products) + "-" + std::to_string(pending),
                   [&](const std::filesystem::path& file) {
                     kesto::bench::write_dashboard_shop(file, sales, products, pending);
                   });
}

// The dashboard's sections, chart, balances, stock and recent operations as
// plain SQL aggregates, for the period of 2024 and the week to 2024-12-31.
const std::vector<std::string>& dashboard_queries() {
  static const std::vector<std::string> queries = [] {
    const std::string cents = "CAST(ROUND(amount * 100) AS INTEGER)";
    const std::string in_year = " BETWEEN '2024-01-01' AND '2024-12-31'";
    const auto section = [&](const std::string& table, const std::string& date, const std::string& parts) {
      return "SELECT COUNT(*), SUM(" + cents + ")" + parts + " FROM " + table + " WHERE COALESCE(is_deleted, 0) = 0 AND "
             "COALESCE(is_cancelled, 0) = 0 AND substr(COALESCE(" + date + ", created_at), 1, 10)" + in_year;
    };
    const std::string split = ", SUM(CASE WHEN payment_type = 'cash' THEN " + cents + " END), SUM(CASE WHEN payment_type "
                              "= 'bank' THEN " + cents + " END), SUM(CASE WHEN payment_type = 'credit' THEN " + cents + " END)";
    const auto chart = [&](const std::string& table, const std::string& date) {
      return "SELECT substr(" + date + ", 1, 10) AS day, SUM(" + cents + ") FROM " + table + " WHERE COALESCE(is_deleted, "
             "0) = 0 AND day BETWEEN '2024-12-25' AND '2024-12-31' GROUP BY day";
    };
    const auto recent = [](const std::string& table, const std::string& date) {
      return "SELECT id, amount, COALESCE(" + date + ", created_at) AS d FROM " + table + " WHERE COALESCE(is_deleted, 0) = 0";
    };
    return std::vector<std::string>{
        section("sales", "sale_date", split),
        section("purchases", "purchase_date", split),
        section("expenses", "created_at", ""),
        section("client_payments", "payment_date", ""),
        section("supplier_payments", "payment_date", ""),
        chart("sales", "sale_date"),
        chart("purchases", "purchase_date"),
        "SELECT COUNT(*), SUM(balance) FROM clients WHERE balance > 0 AND COALESCE(is_active, 1) = 1",
        "SELECT id, client_name, phone, balance FROM clients WHERE balance > 0 ORDER BY balance DESC LIMIT 5",
        "SELECT COUNT(*), SUM(balance) FROM suppliers WHERE balance > 0 AND COALESCE(is_active, 1) = 1",
        "SELECT id, supplier_name, phone, balance FROM suppliers WHERE balance > 0 ORDER BY balance DESC LIMIT 5",
        "SELECT id, fund_name, fund_type, balance FROM funds WHERE COALESCE(is_deleted, 0) = 0",
        "SELECT COUNT(*), SUM(CASE WHEN stock_quantity > 0 AND purchase_price > 0 THEN ROUND(stock_quantity * "
        "purchase_price, 2) END) FROM products WHERE COALESCE(is_deleted, 0) = 0 AND COALESCE(is_active, 1) = 1",
        "SELECT id, product_name, barcode, stock_quantity FROM products WHERE COALESCE(is_deleted, 0) = 0 AND "
        "min_stock_alert IS NOT NULL AND stock_quantity <= min_stock_alert ORDER BY stock_quantity LIMIT 6",
        recent("sales", "sale_date") + " UNION ALL " + recent("purchases", "purchase_date") + " UNION ALL " +
            recent("expenses", "created_at") + " UNION ALL " + recent("client_payments", "payment_date") +
            " UNION ALL " + recent("supplier_payments", "payment_date") + " ORDER BY d DESC LIMIT 10",
    };
  }();
  return queries;
}

// sales, products, pending sales
void BM_DashboardMade(benchmark::State& state) {
  const auto file = dashboard_shop(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)),
                                   static_cast<std::size_t>(state.range(2)));
  RatioClock clock(sql_baseline_ms(file, dashboard_queries()));
  const double resident = reset_peak_rss();
  for (auto _ : state) {
    clock.start();
    auto answer = projections::local_dashboard_summary(
        file, {.start_date = "2024-01-01", .end_date = "2024-12-31", .today_iso = "2024-12-31"});
    if (!answer) throw std::runtime_error(answer.error());
    benchmark::DoNotOptimize(answer);
    clock.stop();
  }
  clock.report(state);
  report_peak(state, resident);
}

void BM_DashboardSqlAggregates(benchmark::State& state) {
  const auto file = dashboard_shop(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)),
                                   static_cast<std::size_t>(state.range(2)));
  sqlite3* conn = open_read_only(file);
  const double resident = reset_peak_rss();
  for (auto _ : state) {
    for (const auto& sql : dashboard_queries()) benchmark::DoNotOptimize(step_all(conn, sql));
  }
  sqlite3_close(conn);
  report_peak(state, resident);
}

BENCHMARK(BM_DashboardMade)
    ->Args({1000, 500, 0})
    ->Args({10000, 5000, 0})
    ->ArgsProduct({{100000}, {5000, 50000}, {0, 1000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DashboardSqlAggregates)
    ->Args({1000, 500, 0})
    ->Args({10000, 5000, 0})
    ->ArgsProduct({{100000}, {5000, 50000}, {0, 1000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
