// The outbox push against a loop of the same requests in the same run:
// - pushes of 100, 1000, 5000 and 20000 independent sales, batched and one by one,
//   to a server in the process, against a plain loop of the same requests
//   through the sync client without any database work (the limit): compare
//   jobs per second, and time against the job count (it must grow linearly);
// - a push of a chain in which every job names the one before it;
// - ordering 100 to 20000 jobs that form one same-entity chain, against a
//   plain stable sort of them.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "bench_folder.hpp"
#include "kesto/offline/db/layout.hpp"
#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/sync/push.hpp"
#include "kesto/offline/sync/transport.hpp"
#include "support/loopback_server.hpp"

namespace {

namespace db = kesto::offline::db;
namespace sync = kesto::offline::sync;
using nlohmann::json;
using kesto::offline::testing::LoggedRequest;
using kesto::offline::testing::LoopbackServer;
using kesto::offline::testing::Reply;

// Every document gets the next server id.
LoopbackServer& server() {
  static std::atomic<std::int64_t> next{1000000};
  static LoopbackServer* s = [] {
    auto* made = new LoopbackServer();
    made->on("POST /api/sales/", [](const LoggedRequest&) { return Reply::json({{"id", next++}}, 201); });
    made->on("POST /api/v2/mobile-sync/push-batch/", [](const LoggedRequest& r) {
      const auto operations = r.json_body()["operations"].size();
      json results = json::array();
      for (std::size_t k = 0; k < operations; ++k) results.push_back({{"status_code", 201}, {"data", {{"id", next++}}}});
      return Reply::json({{"results", results}});
    });
    return made;
  }();
  return *s;
}

std::filesystem::path database(const std::string& name) {
  static const kesto::bench::BenchFolder dir{"kesto-push-bench"};
  return dir.path() / name;
}

void run_sql(sqlite3* conn, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string text = error ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error(text);
  }
}

// Sale `i` as queued; with `chained`, it names the sale before it.
json sale_payload(int i, bool chained) {
  json payload = {{"id", "offline-" + std::to_string(i)}, {"amount", "1.50"}, {"items", {{{"total_price", "1.50"}}}}};
  if (chained && i > 1) payload["previous"] = "offline-" + std::to_string(i - 1);
  return payload;
}

// `n` sales, each with its journal row as the web application writes it;
// with `chained`, each names the sale before it by its local id.
void queue_jobs(const std::filesystem::path& path, int n, bool chained) {
  sqlite3* conn = nullptr;
  sqlite3_open(path.c_str(), &conn);
  for (const char* table : {"offline_queue", "offline_queue_journal", "offline_id_aliases"}) {
    for (const auto& statement : db::layout::local_table_statements(*db::layout::find_local_table(table))) run_sql(conn, statement);
  }
  run_sql(conn, "DELETE FROM offline_queue; DELETE FROM offline_queue_journal; DELETE FROM offline_id_aliases; BEGIN");
  sqlite3_stmt* job = nullptr;
  sqlite3_prepare_v2(conn,
                     "INSERT INTO offline_queue (id, client_uuid, type, status, payload_json, retry_count, created_at) "
                     "VALUES (?1, ?2, 'sale', 'pending', ?3, 0, ?1)",
                     -1, &job, nullptr);
  sqlite3_stmt* journal = nullptr;
  sqlite3_prepare_v2(conn,
                     "INSERT INTO offline_queue_journal (job_id, client_uuid, type, status, created_at, payload_json) "
                     "VALUES (?1, ?2, 'sale', 'pending', ?1, ?3)",
                     -1, &journal, nullptr);
  for (int i = 1; i <= n; ++i) {
    const auto uuid = "u" + std::to_string(i);
    const auto text = sale_payload(i, chained).dump();
    for (auto* stmt : {job, journal}) {
      sqlite3_bind_int(stmt, 1, i);
      sqlite3_bind_text(stmt, 2, uuid.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(stmt, 3, text.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(stmt);
      sqlite3_reset(stmt);
    }
  }
  sqlite3_finalize(job);
  sqlite3_finalize(journal);
  run_sql(conn, "COMMIT");
  sqlite3_close(conn);
}

sync::PushOutboxConfig config(const std::string& name, bool batched) {
  json value = {{"db_name", name}, {"api_base_url", server().api_base()}, {"access_token", "t"}, {"ignore_backoff", true}};
  if (!batched) value["job_ids"] = json::array();
  auto read = sync::read_push_outbox_config(value);
  return *read;
}

void push(benchmark::State& state, bool batched, bool chained) {
  const int n = static_cast<int>(state.range(0));
  const std::string name = std::string("kesto_web_bench_") + (batched ? "b" : "s") + (chained ? "c" : "") + std::to_string(n) + ".db";
  const auto path = database(name);
  auto cfg = config(name, batched);
  if (!batched) {
    cfg.job_ids = std::vector<std::int64_t>();
    for (int i = 1; i <= n; ++i) cfg.job_ids->push_back(i);
  }
  for (auto _ : state) {
    state.PauseTiming();
    if (auto pools = db::take_database_pools(path)) db::shutdown_pool_pair(*pools);
    queue_jobs(path, n, chained);
    state.ResumeTiming();
    auto result = sync::push_outbox(path, nullptr, std::nullopt, cfg);
    if (!result || result->sent != static_cast<std::uint64_t>(n)) state.SkipWithError("not every job was sent");
  }
  state.counters["jobs_per_s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PushBatched(benchmark::State& state) { push(state, true, false); }
void BM_PushSingle(benchmark::State& state) { push(state, false, false); }
void BM_PushChain(benchmark::State& state) { push(state, false, true); }

// The same requests (the same sales under the same mutation ids) with
// nothing else: the road's own limit.
void requests(benchmark::State& state, bool batched) {
  const int n = static_cast<int>(state.range(0));
  auto client = sync::SyncHttpClient::build("t", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  const auto single_url = server().api_base() + "/sales/";
  const auto batch_url = server().api_base() + "/v2/mobile-sync/push-batch/";
  for (auto _ : state) {
    if (batched) {
      for (int i = 1; i <= n; i += 20) {
        json ops = json::array();
        for (int k = i; k < std::min(n + 1, i + 20); ++k) {
          const auto uuid = "u" + std::to_string(k);
          ops.push_back({{"client_uuid", uuid}, {"mutation_id", uuid}, {"method", "POST"}, {"path", "/api/sales/"},
                         {"payload", sale_payload(k, false)}});
        }
        const json body = {{"operations", ops}};
        benchmark::DoNotOptimize(client->send("POST", batch_url, &body));
      }
    } else {
      for (int i = 1; i <= n; ++i) {
        const json body = sale_payload(i, false);
        const sync::HeaderList headers{{"X-Offline-Queue", "1"}, {"X-Offline-Mutation-Id", "u" + std::to_string(i)}};
        benchmark::DoNotOptimize(client->send("POST", single_url, &body, &headers));
      }
    }
  }
  state.counters["jobs_per_s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PlainBatchRequests(benchmark::State& state) { requests(state, true); }
void BM_PlainSingleRequests(benchmark::State& state) { requests(state, false); }

std::vector<sync::OutboxJob> chain_jobs(int n) {
  std::vector<sync::OutboxJob> jobs;
  for (int i = 0; i < n; ++i) {
    sync::OutboxJob job;
    job.id = i + 1;
    job.created_at = n - i;  // the chain runs against the creation order
    job.type = "client_edit";
    job.entity_id = "c1";
    jobs.push_back(std::move(job));
  }
  return jobs;
}

void BM_OrderSameEntityChain(benchmark::State& state) {
  const auto jobs = chain_jobs(static_cast<int>(state.range(0)));
  const sync::QueuedJobs queued(jobs);
  const sync::ReferenceIndex index;
  for (auto _ : state) benchmark::DoNotOptimize(sync::order_jobs_by_dependencies(jobs, queued, index));
}

void BM_StableSortBaseline(benchmark::State& state) {
  const auto jobs = chain_jobs(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto copy = jobs;
    std::ranges::stable_sort(copy, [](const auto& a, const auto& b) {
      return a.created_at != b.created_at ? a.created_at < b.created_at : a.id < b.id;
    });
    benchmark::DoNotOptimize(copy);
  }
}

BENCHMARK(BM_PushBatched)->Arg(100)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PushSingle)->Arg(100)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PushChain)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainBatchRequests)->Arg(100)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainSingleRequests)->Arg(100)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrderSameEntityChain)->Arg(100)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSortBaseline)->Arg(100)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
