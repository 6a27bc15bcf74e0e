// Local search against SQLite FTS5 over the same normalised names, in the
// same run, on generated shops of 50k and 200k products:
// - keystroke latency: generated words typed one character at a time, one
//   search per keystroke (p50/p95 in ms over every keystroke of the words,
//   each iteration typing them all), native against a ranked FTS5 prefix
//   MATCH with the same page size whose rows are read back;
// - a misspelt word, a barcode, one digit, several words, the list sorted
//   by name; in-process and through the command body with JSON text in and
//   out; one to eight threads;
// - the index build (and its bytes per product) against reading the same
//   rows with row_to_json alone and against building the FTS5 table.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench_folder.hpp"
#include "commands/commands.hpp"
#include "dispatch/command_table.hpp"
#include "kesto/core/text.hpp"
#include "kesto/offline/db/change_counters.hpp"
#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/db/values.hpp"
#include "kesto/offline/search/product_index.hpp"
#include "kesto/offline/search/product_search.hpp"
#include "kesto/offline/search/row_readers.hpp"
#include "kesto/offline/search/search_cache.hpp"
#include "runtime/runtime.hpp"
#include "shop_generator.hpp"

namespace {

namespace search = kesto::offline::search;
namespace db = kesto::offline::db;
using nlohmann::json;

constexpr int kPage = 50;

const std::filesystem::path& config_dir() {
  static const kesto::bench::BenchFolder dir{"kesto-search-bench"};
  return dir.path();
}

// One generated shop per size, written once, with its FTS5 table.
struct Shop {
  std::filesystem::path file;
  std::string db_name;
  kesto::testing_support::GeneratedShop data;
  std::vector<std::string> keystrokes;  // every prefix of typed words, in typing order
  sqlite3* fts = nullptr;               // a connection of the baseline
};

void check(int rc, sqlite3* conn, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(conn));
    std::abort();
  }
}

void build_fts(sqlite3* conn) {
  check(sqlite3_exec(conn, "DROP TABLE IF EXISTS product_fts", nullptr, nullptr, nullptr), conn, "drop fts");
  check(sqlite3_exec(conn, "CREATE VIRTUAL TABLE product_fts USING fts5(name, prefix='1 2 3')", nullptr, nullptr,
                     nullptr),
        conn, "create fts");
  check(sqlite3_exec(conn, "BEGIN", nullptr, nullptr, nullptr), conn, "begin");
  sqlite3_stmt* read = nullptr;
  sqlite3_stmt* write = nullptr;
  sqlite3_prepare_v2(conn, "SELECT rowid, product_name FROM products WHERE COALESCE(is_deleted, 0) = 0", -1, &read, nullptr);
  sqlite3_prepare_v2(conn, "INSERT INTO product_fts (rowid, name) VALUES (?1, ?2)", -1, &write, nullptr);
  while (sqlite3_step(read) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(read, 1));
    const std::string normalized = kesto::core::normalize_search_text(name ? name : "");
    sqlite3_bind_int64(write, 1, sqlite3_column_int64(read, 0));
    sqlite3_bind_text(write, 2, normalized.c_str(), static_cast<int>(normalized.size()), SQLITE_TRANSIENT);
    check(sqlite3_step(write), conn, "fts insert");
    sqlite3_reset(write);
  }
  sqlite3_finalize(read);
  sqlite3_finalize(write);
  check(sqlite3_exec(conn, "COMMIT", nullptr, nullptr, nullptr), conn, "commit");
}

Shop& shop(std::size_t products) {
  static std::mutex mutex;
  static std::map<std::size_t, std::unique_ptr<Shop>> shops;
  std::lock_guard lock(mutex);
  auto& slot = shops[products];
  if (slot) return *slot;
  slot = std::make_unique<Shop>();
  Shop& s = *slot;
  s.db_name = "search_" + std::to_string(products) + ".db";
  s.file = config_dir() / s.db_name;
  kesto::testing_support::ShopGenerator generator(products);
  s.data = generator.generate({products, 1000, 100});
  {
    auto conn = db::Connection::open(s.file, db::Connection::Mode::read_write_create, std::chrono::milliseconds(5000));
    if (!conn || !kesto::testing_support::write_shop(*conn, s.data)) std::abort();
  }
  for (int w = 0; w < 60; ++w) {
    const std::u32string word = kesto::core::decode_utf8(generator.word());
    for (std::size_t n = 1; n <= word.size(); ++n) s.keystrokes.push_back(kesto::core::encode_utf8(word.substr(0, n)));
  }
  check(sqlite3_open_v2(s.file.c_str(), &s.fts, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr), s.fts, "open");
  build_fts(s.fts);
  return s;
}

std::shared_ptr<const search::ProductSearchIndex> index_of(Shop& s) {
  auto index = search::get_or_build_product_index(s.file);
  if (!index) std::abort();
  return *index;
}

// Per-iteration times into p50 and p95 counters (averaged over threads).
class Latencies {
 public:
  template <class F>
  void time(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    ms_.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  void report(benchmark::State& state) {
    if (ms_.empty()) return;
    std::ranges::sort(ms_);
    auto at = [&](double q) { return ms_[std::min(ms_.size() - 1, static_cast<std::size_t>(q * static_cast<double>(ms_.size())))]; };
    state.counters["p50_ms"] = benchmark::Counter(at(0.50), benchmark::Counter::kAvgThreads);
    state.counters["p95_ms"] = benchmark::Counter(at(0.95), benchmark::Counter::kAvgThreads);
  }

 private:
  std::vector<double> ms_;
};

std::size_t native_search(const search::ProductSearchIndex& index, const std::string& query, const char* sort = nullptr) {
  search::ProductSearchParams params;
  params.query = query;
  params.limit = kPage;
  if (sort != nullptr) params.sort_order = sort;
  const auto results = search::search_products(index, params);
  return results["items"].size();
}

// A ranked FTS5 MATCH of the typed words as prefixes, the page's rows read
// back as JSON.
std::size_t fts_search(sqlite3* conn, const std::string& query) {
  std::string match;
  search::for_each_word(kesto::core::normalize_search_text(query), [&](std::string_view word) {
    match += (match.empty() ? "\"" : " \"") + std::string(word) + "\"*";
  });
  if (match.empty()) return 0;
  sqlite3_stmt* stmt = nullptr;
  check(sqlite3_prepare_v2(conn,
                           "SELECT p.* FROM product_fts f JOIN products p ON p.rowid = f.rowid WHERE product_fts MATCH ?1 "
                           "ORDER BY rank LIMIT 50",
                           -1, &stmt, nullptr),
        conn, "prepare match");
  sqlite3_bind_text(stmt, 1, match.c_str(), static_cast<int>(match.size()), SQLITE_TRANSIENT);
  std::size_t rows = 0;
  db::Statement wrapped(stmt);
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    benchmark::DoNotOptimize(db::row_to_json(wrapped));
    ++rows;
  }
  return rows;
}

// Each iteration types every keystroke once, each thread from its own
// place in the list; one latency per keystroke. search(k) searches for
// keystroke k.
template <class Search>
void type_every_keystroke(benchmark::State& state, const Shop& s, Search search) {
  Latencies latencies;
  const std::size_t first = static_cast<std::size_t>(state.thread_index()) * 7;
  for (auto _ : state) {
    for (std::size_t i = 0; i < s.keystrokes.size(); ++i) {
      const std::size_t k = (first + i) % s.keystrokes.size();
      latencies.time([&] { benchmark::DoNotOptimize(search(k)); });
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(s.keystrokes.size()));
  latencies.report(state);
}

void BM_Keystrokes_Native(benchmark::State& state) {
  Shop& s = shop(static_cast<std::size_t>(state.range(0)));
  const auto index = index_of(s);
  type_every_keystroke(state, s, [&](std::size_t k) { return native_search(*index, s.keystrokes[k]); });
}

void BM_Keystrokes_Fts5(benchmark::State& state) {
  Shop& s = shop(static_cast<std::size_t>(state.range(0)));
  type_every_keystroke(state, s, [&](std::size_t k) { return fts_search(s.fts, s.keystrokes[k]); });
}

// Queries of one kind: 0 a misspelt word, 1 a barcode, 2 one digit,
// 3 several words, 4 the whole list sorted by name.
std::vector<std::string> queries_of(Shop& s, int kind) {
  std::vector<std::string> queries;
  for (std::size_t i = 0; queries.size() < 50 && i < s.data.products.size(); ++i) {
    const auto& product = s.data.products[i * 37 % s.data.products.size()];
    const std::string name = product["product_name"];
    switch (kind) {
      case 0: {
        std::u32string word = kesto::core::decode_utf8(name.substr(0, name.find(' ')));
        if (word.size() < 4) continue;
        std::swap(word[1], word[2]);
        queries.push_back(kesto::core::encode_utf8(word));
        break;
      }
      case 1:
        if (product["barcode"].is_string()) queries.push_back(product["barcode"]);
        break;
      case 2:
        queries.push_back(std::to_string(i % 10));
        break;
      case 3:
        if (name.find(' ') != std::string::npos) queries.push_back(name.substr(0, name.rfind(' ') + 2));
        break;
      default:
        queries.push_back("");
    }
  }
  return queries;
}

void BM_Query_Native(benchmark::State& state) {
  Shop& s = shop(static_cast<std::size_t>(state.range(0)));
  const auto index = index_of(s);
  const auto queries = queries_of(s, static_cast<int>(state.range(1)));
  const char* sort = state.range(1) == 4 ? "name" : nullptr;
  Latencies latencies;
  std::size_t k = 0;
  for (auto _ : state) {
    latencies.time([&] { benchmark::DoNotOptimize(native_search(*index, queries[k++ % queries.size()], sort)); });
  }
  latencies.report(state);
}

void BM_Query_Fts5(benchmark::State& state) {
  Shop& s = shop(static_cast<std::size_t>(state.range(0)));
  const auto queries = queries_of(s, static_cast<int>(state.range(1)));
  Latencies latencies;
  std::size_t k = 0;
  for (auto _ : state) {
    latencies.time([&] { benchmark::DoNotOptimize(fts_search(s.fts, queries[k++ % queries.size()])); });
  }
  latencies.report(state);
}

class BenchHost : public kesto::offline::Host {
 public:
  kesto::Result<std::filesystem::path> config_dir() override { return ::config_dir(); }
  std::optional<std::filesystem::path> data_dir() override { return std::nullopt; }
  void emit(std::string_view, const nlohmann::json&) override {}
};

// The command body as the page reaches it: JSON text in, arguments read,
// the index taken from the cache, the answer written as JSON text.
void BM_Keystrokes_Command(benchmark::State& state) {
  Shop& s = shop(static_cast<std::size_t>(state.range(0)));
  (void)index_of(s);
  static BenchHost host;
  static kesto::app::Runtime runtime;
  kesto::app::CommandContext ctx{host, runtime};
  const auto* spec = kesto::app::find_command("search_products");
  std::vector<std::string> texts;
  for (const auto& keystroke : s.keystrokes) {
    texts.push_back(json({{"dbName", "sqlite:" + s.db_name}, {"params", {{"query", keystroke}, {"limit", kPage}}}}).dump());
  }
  type_every_keystroke(state, s, [&](std::size_t k) {
    const json args = json::parse(texts[k]);
    kesto::app::CommandArgs reader("search_products", args);
    auto answer = spec->body(ctx, reader);
    if (!answer) std::abort();
    return answer->dump();
  });
}

std::size_t allocated_bytes() { return mallinfo2().uordblks; }

void BM_Build_Index(benchmark::State& state) {
  Shop& s = shop(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    search::invalidate_search_index(s.file, "products");
    const std::size_t before = allocated_bytes();
    auto index = search::get_or_build_product_index(s.file);
    if (!index) std::abort();
    bytes = allocated_bytes() - before;
    state.PauseTiming();
    search::invalidate_search_index(s.file, "products");
    index->reset();
    state.ResumeTiming();
  }
  state.counters["bytes_per_product"] = static_cast<double>(bytes) / static_cast<double>(state.range(0));
}

// The same three statements, rows turned into JSON and nothing else.
void BM_Build_RowsToJsonOnly(benchmark::State& state) {
  Shop& s = shop(static_cast<std::size_t>(state.range(0)));
  auto pools = db::get_or_open_pools(s.file);
  if (!pools) std::abort();
  for (auto _ : state) {
    for (const char* sql : {R"(SELECT id, name FROM "products_category" WHERE COALESCE(is_deleted, 0) = 0)",
                            R"(SELECT * FROM "product_units" WHERE COALESCE(is_deleted, 0) = 0)",
                            R"(SELECT * FROM "products" WHERE COALESCE(is_deleted, 0) = 0)"}) {
      auto rows = search::read_rows(*pools->read, sql);
      if (!rows) std::abort();
      benchmark::DoNotOptimize(rows->size());
    }
  }
}

void BM_Build_Fts5(benchmark::State& state) {
  Shop& s = shop(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) build_fts(s.fts);
}

constexpr std::int64_t k50k = 50000;
constexpr std::int64_t k200k = 200000;

BENCHMARK(BM_Keystrokes_Native)->Arg(k50k)->Arg(k200k)->ThreadRange(1, 8)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keystrokes_Fts5)->Arg(k50k)->Arg(k200k)->ThreadRange(1, 8)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keystrokes_Command)->Arg(k50k)->Arg(k200k)->ThreadRange(1, 8)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Query_Native)->ArgsProduct({{k50k, k200k}, {0, 1, 2, 3, 4}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Query_Fts5)->ArgsProduct({{k50k, k200k}, {0, 1, 2, 3}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build_Index)->Arg(k50k)->Arg(k200k)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build_RowsToJsonOnly)->Arg(k50k)->Arg(k200k)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build_Fts5)->Arg(k50k)->Arg(k200k)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
