// A member given twice in a call, end to end through kesto-invoke. A JSON
// reader that keeps only the last of them would run the call on half of
// what was sent; the call is refused instead, and nothing is written.

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "subprocess.hpp"

namespace kesto::app {
namespace {

namespace fs = std::filesystem;
using testing_support::run_process;

// name must be unique and made only of letters, digits and underscores: it becomes the suffix of
// the GoogleTest name and part of the case's folder name.
struct RepeatedCase {
  std::string name;
  std::string request;   // one request line, written by hand
  std::string expected;  // the answer line
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RepeatedCase. Failure messages then show the short name instead of raw bytes.
void PrintTo(const RepeatedCase& c, std::ostream* os) { *os << c.name; }

class RepeatedMembers : public ::testing::TestWithParam<RepeatedCase> {
 protected:
  void SetUp() override {
    // The process id keeps parallel test processes apart, the case name keeps the cases of one
    // process apart. A folder left by an earlier process with the same id is removed, so each case
    // starts empty.
    root_ = fs::temp_directory_path() / ("kesto-repeated-" + std::to_string(::getpid()) + "-" + GetParam().name);
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs one request line in a process of its own and answers its answer line.
  std::string run(const std::string& line) {
    // Each run is a new process, yet all runs of a case get the same folders. That is how the
    // table made by the first run is still there for the later ones.
    const std::map<std::string, std::string> environment = {
        {"HOME", "/nonexistent-home"},
        {"XDG_CONFIG_HOME", (root_ / "config").string()},
        {"XDG_DATA_HOME", (root_ / "data").string()},
    };
    // Exit code 0 is expected for refused requests too: a refusal is an ordinary answer line, not
    // a failure of the process.
    const auto result = run_process({KESTO_INVOKE_PATH}, environment, line + "\n");
    EXPECT_EQ(result.exit_code, 0);
    return result.out;
  }

  fs::path root_;
};

// The table starts empty, so a single INSERT that slipped through would turn the later count from
// 0 into 1.
constexpr const char* kCreate = R"j({"cmd":"db_exec","args":{"dbName":"a.db","sql":"CREATE TABLE t (a)"}})j";
constexpr const char* kCount = R"j({"cmd":"db_query","args":{"dbName":"a.db","sql":"SELECT count(*) AS n FROM t"}})j";
constexpr const char* kNoFile = R"j({"cmd":"blob_get","args":{"dbName":"a.db","id":"x"}})j";

TEST_P(RepeatedMembers, AreRefusedAndNothingIsWritten) {
  const auto& c = GetParam();
  // This must succeed first. Without the table the count below would answer an error and say
  // nothing about the refused call.
  ASSERT_EQ(run(kCreate), "{\"ok\":{\"rows_affected\":0,\"last_insert_id\":0}}\n");
  EXPECT_EQ(run(c.request), c.expected + "\n");
  // No statement ran and no attachment was stored.
  EXPECT_EQ(run(kCount), "{\"ok\":[{\"n\":0}]}\n");
  // Both blob cases give "x" as an id. The blob_id case also gives "y", which this lookup would
  // miss; the folder check below covers it.
  EXPECT_EQ(run(kNoFile), "{\"ok\":null}\n");
  EXPECT_FALSE(fs::exists(root_ / "data" / "app.kesto.desktop" / "queue_blobs"));
}

// In statement_sql the first statement is well formed and only the second repeats a member, so a
// count of 0 shows that the batch is refused as a whole. In the argument case a reader keeping the
// last `sql` would run SELECT 1 and lose the INSERT without a word. The command case repeats a
// member of the request line itself, hence its different text.
INSTANTIATE_TEST_SUITE_P(
    Table, RepeatedMembers,
    testing::Values(
        RepeatedCase{"blob_id",
                     R"j({"cmd":"blob_put","args":{"dbName":"a.db","tenantKey":"t1","blob":)j"
                     R"j({"id":"x","job_client_uuid":"j","field":"f","id":"y"}}})j",
                     R"j({"error":"invalid args `blob` for command `blob_put`: duplicate field `id`"})j"},
        RepeatedCase{"blob_data",
                     R"j({"cmd":"blob_put","args":{"dbName":"a.db","tenantKey":"t1","blob":)j"
                     R"j({"id":"x","job_client_uuid":"j","field":"f","data_base64":"QQ==","data_base64":""}}})j",
                     R"j({"error":"invalid args `blob` for command `blob_put`: duplicate field `data_base64`"})j"},
        RepeatedCase{"statement_sql",
                     R"j({"cmd":"execute_sqlite_batch_tx","args":{"dbName":"a.db","statements":[)j"
                     R"j({"sql":"INSERT INTO t VALUES (1)"},{"sql":"INSERT INTO t VALUES (2)","sql":"SELECT 1"}]}})j",
                     R"j({"error":"invalid args `statements` for command `execute_sqlite_batch_tx`: duplicate field `sql`"})j"},
        RepeatedCase{"statement_params",
                     R"j({"cmd":"execute_sqlite_batch_tx","args":{"dbName":"a.db","statements":[)j"
                     R"j({"sql":"INSERT INTO t VALUES ($1)","params":[1],"params":null}]}})j",
                     R"j({"error":"invalid args `statements` for command `execute_sqlite_batch_tx`: duplicate field `params`"})j"},
        RepeatedCase{"argument",
                     R"j({"cmd":"db_exec","args":{"dbName":"a.db","sql":"INSERT INTO t VALUES (1)","sql":"SELECT 1"}})j",
                     R"j({"error":"invalid args `sql` for command `db_exec`: duplicate field `sql`"})j"},
        RepeatedCase{"command",
                     R"j({"cmd":"db_exec","args":{"dbName":"a.db","sql":"INSERT INTO t VALUES (1)"},"cmd":"db_open"})j",
                     R"j({"error":"invalid request line: duplicate member `cmd`"})j"}),
    [](const testing::TestParamInfo<RepeatedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kesto::app
