// The outbox push end to end through kesto-invoke against a shop server in
// the test that stores each document under a server id, once per mutation
// id: a client, a sale naming its local id and the sale's edit; a job with
// two attachments; another user's job; batches whose answer is lost after
// the server stored them; two runs at once; a cancel.

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "invoke_session.hpp"
#include "kesto/offline/db/layout.hpp"

namespace kesto::app {
namespace {

using nlohmann::json;
using testing_support::InvokeSession;
namespace layout = offline::db::layout;

// Documents by mutation id; a repeated mutation gets the first answer again.
class PushServer {
 public:
  struct Record {
    std::string path;
    json body;
    int id = 0;
    std::size_t files = 0;
  };

  PushServer() {
    server_.Post(".*", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
    server_.set_tcp_nodelay(true);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~PushServer() {
    server_.stop();
    thread_.join();
  }
  std::string api_base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/"; }

  std::map<std::string, Record> records() {
    const std::lock_guard lock(mutex_);
    return records_;
  }
  std::vector<std::string> paths() {
    const std::lock_guard lock(mutex_);
    return paths_;
  }
  // The next `n` batch answers are lost after the server stored their documents.
  void drop_batches_after_commit(int n) { drops_ = n; }
  void delay_each(std::chrono::milliseconds delay) { delay_ = delay; }

 private:
  json store(const std::string& mutation_id, const std::string& path, json body, std::size_t files) {
    const std::lock_guard lock(mutex_);
    auto [it, fresh] = records_.try_emplace(mutation_id);
    if (fresh) it->second = {path, std::move(body), next_id_++, files};
    return {{"id", it->second.id}};
  }

  void answer(const httplib::Request& req, httplib::Response& res) {
    std::this_thread::sleep_for(delay_.load());
    {
      const std::lock_guard lock(mutex_);
      paths_.push_back(req.path);
    }
    if (req.path == "/api/v2/mobile-sync/push-batch/") {
      json results = json::array();
      for (const auto& op : json::parse(req.body)["operations"]) {
        results.push_back({{"status_code", 201}, {"data", store(op["mutation_id"], op["path"], op["payload"], 0)}});
      }
      if (drops_.fetch_sub(1) > 0) {
        res.set_content_provider(1000, "application/json", [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        return;
      }
      res.set_content(json{{"results", results}}.dump(), "application/json");
      return;
    }
    json body = req.is_multipart_form_data() ? json::object() : json::parse(req.body, nullptr, false);
    for (const auto& [name, part] : req.files) {
      if (part.filename.empty()) body[name] = part.content;
    }
    std::size_t files = 0;
    for (const auto& [name, part] : req.files) files += !part.filename.empty();
    res.status = 201;
    res.set_content(store(req.get_header_value("X-Offline-Mutation-Id"), req.path, body, files).dump(), "application/json");
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, Record> records_;
  std::vector<std::string> paths_;
  int next_id_ = 700;
  std::atomic<int> drops_{0};
  std::atomic<std::chrono::milliseconds> delay_{std::chrono::milliseconds(0)};
};

class PushCommandsEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    root_ = std::filesystem::temp_directory_path() /
            ("kesto-push-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::map<std::string, std::string> environment() const {
    return {{"HOME", "/nonexistent-home"},
            {"XDG_CONFIG_HOME", (root_ / "config").string()},
            {"XDG_DATA_HOME", (root_ / "data").string()}};
  }
  json config(json extra = json::object()) const {
    json value = {{"db_name", db_}, {"api_base_url", server_.api_base()}, {"access_token", "tok"}};
    for (const auto& [key, item] : extra.items()) value[key] = item;
    return {{"config", value}};
  }
  static json ok(const json& answer) {
    EXPECT_TRUE(answer.contains("ok")) << answer.dump();
    return answer.contains("ok") ? answer["ok"] : json();
  }
  void sql(InvokeSession& s, const std::vector<std::string>& statements) {
    json list = json::array();
    for (const auto& text : statements) list.push_back({{"sql", text}, {"params", json::array()}});
    ok(s.call("execute_sqlite_batch_tx", {{"dbName", db_}, {"statements", list}}));
  }
  void create_tables(InvokeSession& s) {
    std::vector<std::string> statements;
    for (const auto* name : {"offline_queue", "offline_queue_journal", "queue_files"}) {
      for (const auto& text : layout::local_table_statements(*layout::find_local_table(name))) statements.push_back(text);
    }
    sql(s, statements);
  }
  void queue(InvokeSession& s, int id, const std::string& type, const std::string& uuid, const json& payload,
             const std::string& user = "u1", const std::string& entity = "") {
    sql(s, {"INSERT INTO offline_queue (id, client_uuid, type, status, user_id, payload_json, entity_id, retry_count, "
            "created_at) VALUES (" + std::to_string(id) + ", '" + uuid + "', '" + type + "', 'pending', '" + user + "', '" +
            payload.dump() + "', " + (entity.empty() ? "NULL" : "'" + entity + "'") + ", 0, " + std::to_string(1000 + id) + ")"});
  }
  json query(InvokeSession& s, const std::string& text) {
    return ok(s.call("db_query", {{"dbName", db_}, {"sql", text}, {"params", json::array()}}));
  }
  static json last_event(const InvokeSession& s) {
    for (auto it = s.events().rbegin(); it != s.events().rend(); ++it) {
      if ((*it)["event"] == "kesto:outbox-updated") return (*it)["payload"];
    }
    return nullptr;
  }

  std::filesystem::path root_;
  PushServer server_;
  std::string db_ = "sqlite:kesto_web_push_e2e.db";
};

TEST_F(PushCommandsEndToEnd, ClientSaleEditAndAttachmentsReachTheServerInOrder) {
  InvokeSession s(environment());
  create_tables(s);
  queue(s, 1, "client", "c1", {{"id", "offline-c1"}, {"name", "سعيد"}});
  queue(s, 2, "sale", "s1", {{"id", "offline-s1"}, {"client", "offline-c1"}, {"amount", "10.005"}, {"qty", 700}});
  queue(s, 3, "sale_edit", "s1e", {{"local_replacement_id", ""}, {"note", "تعديل"}}, "u1", "offline-s1");
  queue(s, 4, "expense", "e1", {{"amount", "5"}, {"note", "line\nbreak \"q\""}});
  queue(s, 5, "sale", "other", json::object(), "u2");
  sql(s, {"INSERT INTO queue_files (id, job_client_uuid, field, filename, mime_type, data_base64, created_at) VALUES "
          "('f1', 'e1', 'receipt', 'r.png', 'image/png', 'aGVsbG8=', 1), ('f2', 'e1', 'scan', 's\"1.pdf', '', 'd29ybGQ=', 2)"});

  const auto result = ok(s.call("sync_push_outbox", config({{"user_id", "u1"}})));
  EXPECT_EQ(result["sent"], 4);
  EXPECT_EQ(result["processed"], 4);
  // The server answers the edit with the id of the sale that replaces 701.
  EXPECT_EQ(result["new_aliases"], json::parse(R"({"701":"702","offline-c1":"700","offline-s1":"701"})")) << result.dump();
  EXPECT_EQ(last_event(s), result);
  EXPECT_EQ(server_.paths(), (std::vector<std::string>{"/api/clients/", "/api/sales/", "/api/sales/701/edit_sale/", "/api/expenses/"}));
  const auto records = server_.records();
  EXPECT_EQ(records.at("s1").body["client"], "700");
  EXPECT_EQ(records.at("s1").body["qty"], 700);
  EXPECT_EQ(records.at("s1").body["amount"], "10.01");
  EXPECT_EQ(records.at("s1e").body["edit_client_uuid"], "s1e");
  EXPECT_EQ(records.at("e1").files, 2u);
  EXPECT_EQ(records.at("e1").body["note"], "line\nbreak \"q\"");
  EXPECT_EQ(query(s, "SELECT id, status FROM offline_queue"), json::parse(R"([{"id":5,"status":"pending"}])"));
  EXPECT_EQ(query(s, "SELECT COUNT(*) AS n FROM queue_files"), json::parse(R"([{"n":0}])"));
  EXPECT_EQ(s.finish(), 0);
}

TEST_F(PushCommandsEndToEnd, ABatchLostAfterTheServerStoredItIsSentAgainOnce) {
  InvokeSession s(environment());
  create_tables(s);
  for (int i = 1; i <= 4; ++i) queue(s, i, "sale", "m" + std::to_string(i), {{"amount", "1.00"}});
  server_.drop_batches_after_commit(1);
  const auto lost = ok(s.call("sync_push_outbox", config()));
  EXPECT_EQ(lost["network_down"], true);
  EXPECT_EQ(lost["processed"], 1);
  EXPECT_EQ(query(s, "SELECT COUNT(*) AS n FROM offline_queue WHERE status = 'pending'"), json::parse(R"([{"n":4}])"));
  const auto again = ok(s.call("sync_push_outbox", config({{"ignore_backoff", true}})));
  EXPECT_EQ(again["sent"], 4);
  EXPECT_EQ(server_.records().size(), 4u);
  EXPECT_EQ(query(s, "SELECT COUNT(*) AS n FROM offline_queue"), json::parse(R"([{"n":0}])"));
  EXPECT_EQ(s.finish(), 0);
}

TEST_F(PushCommandsEndToEnd, TwoRunsAtOnceAndACancel) {
  InvokeSession s(environment());
  create_tables(s);
  for (int i = 1; i <= 8; ++i) queue(s, i, "expense", "x" + std::to_string(i), json::object());
  server_.delay_each(std::chrono::milliseconds(50));
  const int first = s.send("sync_push_outbox", config({{"job_ids", {1, 2, 3, 4, 5, 6}}}));
  const int second = s.send("sync_push_outbox", config({{"job_ids", {6, 5, 4, 3, 2, 1}}}));
  const auto a = ok(s.answer(first));
  const auto b = ok(s.answer(second));
  EXPECT_EQ(a["sent"].get<int>() + b["sent"].get<int>(), 6);
  EXPECT_EQ(server_.records().size(), 6u);

  server_.delay_each(std::chrono::milliseconds(400));
  const int run = s.send("sync_push_outbox", config({{"job_ids", {7, 8}}}));
  // Ask until the run has registered (the first job takes 400 ms).
  json cancelled = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (cancelled != true && std::chrono::steady_clock::now() < deadline) {
    cancelled = ok(s.call("sync_cancel", {{"dbName", db_}}));
    if (cancelled != true) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(cancelled, true);
  const auto stopped = ok(s.answer(run));
  EXPECT_EQ(stopped["cancelled"], true);
  EXPECT_LT(stopped["sent"].get<int>(), 2);
  EXPECT_EQ(s.finish(), 0);
}

}  // namespace
}  // namespace kesto::app
