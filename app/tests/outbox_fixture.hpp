/*
 * Gives each test its own folder and a database name, and wraps the calls a test makes through an
 * InvokeSession. A test starts a session with environment(), creates the tables, queues jobs, runs
 * the push with push_config() and then reads rows or the last event back. The session belongs to
 * the test and is passed to each helper, so one test can use several sessions on the same folder.
 */
#pragma once
// A private folder and a shop database with the outbox tables for the
// outbox push end to end through kesto-invoke, and the helpers that queue
// jobs and read the outbox back.

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "invoke_session.hpp"
#include "kesto/offline/db/layout.hpp"

namespace kesto::app::testing_support {

class OutboxEndToEnd : public testing::Test {
 protected:
  using json = nlohmann::json;

  void SetUp() override {
    static std::atomic<int> counter{0};
    // The process id keeps parallel test programs apart and the counter keeps apart the tests
    // within one. Removing the folder first clears what an earlier process with the same id may
    // have left.
    root_ = std::filesystem::temp_directory_path() /
            ("kesto-push-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::map<std::string, std::string> environment() const {
    // XDG folders default to places under HOME, so both are set, and HOME points nowhere, to keep
    // the user's real files out of the test.
    return {{"HOME", "/nonexistent-home"},
            {"XDG_CONFIG_HOME", (root_ / "config").string()},
            {"XDG_DATA_HOME", (root_ / "data").string()}};
  }
  // The push's configuration for the server at `api_base`, with `extra` members.
  json push_config(const std::string& api_base, const std::string& token, const json& extra) const {
    json value = {{"db_name", db_}, {"api_base_url", api_base}, {"access_token", token}};
    // Runs after the defaults are set, so a member of extra with the same name replaces the
    // default.
    for (const auto& [key, item] : extra.items()) value[key] = item;
    return {{"config", value}};
  }
  static json ok(const json& answer) {
    EXPECT_TRUE(answer.contains("ok")) << answer.dump();
    return answer.contains("ok") ? answer["ok"] : json();
  }
  // Statements without parameters, as one transaction.
  void sql(InvokeSession& s, const std::vector<std::string>& statements) {
    json list = json::array();
    for (const auto& text : statements) list.push_back({{"sql", text}, {"params", json::array()}});
    ok(s.call("execute_sqlite_batch_tx", {{"dbName", db_}, {"statements", list}}));
  }
  // The statements come from the application's own layout, so the tests run on the tables it
  // defines. The names listed must be ones the layout knows.
  void create_tables(InvokeSession& s) {
    std::vector<std::string> statements;
    for (const auto* name : {"offline_queue", "offline_queue_journal", "queue_files"}) {
      const auto* table = offline::db::layout::find_local_table(name);
      for (const auto& text : offline::db::layout::local_table_statements(*table)) statements.push_back(text);
    }
    sql(s, statements);
  }
  // A pending job; `columns` sets more columns of its row (entity_id, expected_updated_at, ...).
  void queue(InvokeSession& s, int id, const std::string& type, const std::string& uuid, const json& payload,
             const std::string& user = "u1", const std::string& entity = "", const json& columns = json::object()) {
    // names, marks and params must stay in step. The nine columns have seven placeholders, as the
    // status and the retry count are written into the text.
    std::string names = "id, client_uuid, type, status, user_id, payload_json, entity_id, retry_count, created_at";
    std::string marks = "?, ?, ?, 'pending', ?, ?, ?, 0, ?";
    // An empty entity is stored as NULL. The creation time grows with the id, so job 3 gets 1003
    // and is newer than job 2.
    json params = {id, uuid, type, user, payload.dump(), entity.empty() ? json() : json(entity), 1000 + id};
    // Column names go into the statement's text while values are bound. A column already in the
    // list must not be given again, as the insert would then name it twice.
    for (const auto& [name, value] : columns.items()) {
      names += ", " + name;
      marks += ", ?";
      params.push_back(value);
    }
    const json statement = {{"sql", "INSERT INTO offline_queue (" + names + ") VALUES (" + marks + ")"}, {"params", params}};
    ok(s.call("execute_sqlite_batch_tx", {{"dbName", db_}, {"statements", json::array({statement})}}));
  }
  json query(InvokeSession& s, const std::string& text) {
    return ok(s.call("db_query", {{"dbName", db_}, {"sql", text}, {"params", json::array()}}));
  }
  static json last_event(const InvokeSession& s) {
    // Searches from the end, so the newest event of this name is returned, or null when there was
    // none.
    for (auto it = s.events().rbegin(); it != s.events().rend(); ++it) {
      if ((*it)["event"] == "kesto:outbox-updated") return (*it)["payload"];
    }
    return nullptr;
  }

  std::filesystem::path root_;
  std::string db_ = "sqlite:kesto_web_push_e2e.db";
};

}  // namespace kesto::app::testing_support
