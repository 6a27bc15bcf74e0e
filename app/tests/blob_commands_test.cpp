// The attachment commands end to end through kesto-invoke: every call is a
// process of its own, so every step also reads what an earlier run left.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kesto/offline/db/sqlite.hpp"
#include "subprocess.hpp"

namespace kesto::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::run_process;

// One name has the sqlite: prefix and the other does not, so both spellings are exercised. The
// prefix is not part of the file name: sql() opens the same database as kesto_web_shop_a.db.
constexpr const char* kShopA = "sqlite:kesto_web_shop_a.db";
constexpr const char* kShopB = "kesto_web_shop_b.db";

// The stems of the ids used below, as the store names their files.
constexpr const char* kPhotoFile = "job1__photo_ff6d22185028e700.bin";
// The colons of an id become underscores and a suffix is added, as job1::receipt shows here. An id
// that needs no replacing keeps its name: e is stored as e.bin in a later test.
constexpr const char* kReceiptFile = "job1__receipt_8a4f5cf3b36050d2.bin";

// Gives each test a folder tree of its own, with config and data folders for the commands and an
// outside folder that they must never reach. State passes from one call to the next through these
// files alone, since no process survives its call.
class BlobCommands : public ::testing::Test {
 protected:
  // The process id and the test name keep tests that run at the same time apart. The folder is
  // removed first in case an earlier run with the same id left one behind.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kesto-blob-commands-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(outside());
    // The target of the links and paths that lead out of the store; tests check that it survives.
    std::ofstream(outside() / "secret.bin") << "secret";
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path config() const { return root_ / "config" / "app.kesto.desktop"; }
  fs::path data() const { return root_ / "data" / "app.kesto.desktop"; }
  // Stored blob paths such as queue_blobs/shop_a/... are relative to data(), not to this folder.
  fs::path store() const { return data() / "queue_blobs"; }
  fs::path outside() const { return root_ / "outside"; }

  // One call in a fresh process: the answer line as written.
  std::string answer_text(const std::string& command, const json& args) {
    // The two XDG variables place everything under root_. HOME names a folder that should not
    // exist, so no step can quietly lean on it.
    const std::map<std::string, std::string> environment = {
        {"HOME", "/nonexistent-home"},
        {"XDG_CONFIG_HOME", (root_ / "config").string()},
        {"XDG_DATA_HOME", (root_ / "data").string()},
    };
    const auto result = run_process({KESTO_INVOKE_PATH}, environment, json{{"cmd", command}, {"args", args}}.dump() + "\n");
    // A refused command also ends with exit code 0 and reports its error in the answer line, so
    // this check holds for the error cases too.
    EXPECT_EQ(result.exit_code, 0);
    std::istringstream out(result.out);
    std::string line;
    std::getline(out, line);
    return line;
  }

  // One call in a fresh process: {"ok": value} or {"error": text}.
  json call(const std::string& command, const json& args) { return json::parse(answer_text(command, args)); }

  // For calls that have to succeed. A null value is a success as well, as when blob_get finds no
  // row, so the check is for the member and not for its value. After an error the failure is
  // recorded and null returned, which lets the test go on.
  json ok(const std::string& command, const json& args) {
    const json answer = call(command, args);
    EXPECT_TRUE(answer.contains("ok")) << command << " " << args.dump() << " -> " << answer.dump();
    return answer.value("ok", json());
  }

  // Returns the whole answer, not just the value, because the tests of bad input compare the
  // error.
  json put(const std::string& db, const std::string& tenant, const json& blob) {
    return call("blob_put", {{"dbName", db}, {"tenantKey", tenant}, {"blob", blob}});
  }

  // Changes a database behind the commands' back, to set up a legacy table or a row that no
  // command would write. The file is created if needed, but its folder must exist. A failed ASSERT
  // here leaves this helper only; the calling test carries on.
  void sql(const std::string& db_file, const std::string& statement) {
    auto conn = offline::db::Connection::open(config() / db_file, offline::db::Connection::Mode::read_write_create,
                                              std::chrono::seconds(5));
    ASSERT_TRUE(conn.has_value()) << conn.error().message;
    auto run = conn->execute(statement);
    ASSERT_TRUE(run.has_value()) << statement << ": " << run.error().message;
  }

  // Lists folders as well as files, relative to the given folder. Links to folders are listed but
  // not entered, which is how the iterator works by default, so a planted link shows up as one
  // entry without the files behind it.
  std::vector<std::string> tree(const fs::path& folder) const {
    std::vector<std::string> entries;
    // Iterating over a folder that does not exist would throw; here it counts as empty.
    if (!fs::exists(folder)) return entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      entries.push_back(entry.path().lexically_relative(folder).string());
    }
    // Directory order is unspecified, so the list is sorted to compare with a fixed one.
    std::sort(entries.begin(), entries.end());
    return entries;
  }

  fs::path root_;
};

TEST_F(BlobCommands, LifeCycleAcrossTwoTenantsWithTheLegacyTable) {
  fs::create_directories(config());
  // Created before the first command runs, so the commands meet a database that already holds the
  // legacy table but not yet their own.
  sql("kesto_web_shop_a.db",
      "CREATE TABLE queueFiles (id TEXT PRIMARY KEY, job_client_uuid TEXT, field_name TEXT, filename TEXT, "
      "mime_type TEXT, data_base64 TEXT, created_at INTEGER)");
  // One row belongs to a job known only to the legacy table, the other to job1, which gets new
  // attachments below. The two are listed differently later on.
  sql("kesto_web_shop_a.db", "INSERT INTO queueFiles VALUES ('old::scan', 'job-old', 'scan', 'scan.pdf', "
                             "'application/pdf', 'JVBERg==', 5), ('job1::legacy', 'job1', 'legacy', NULL, NULL, 'QUJD', 1)");

  // size_bytes counts the decoded content: 12 characters with one = are 8 bytes.
  EXPECT_EQ(ok("blob_put", {{"dbName", kShopA},
                            {"tenantKey", "shop_a"},
                            {"blob", {{"id", "job1::photo"}, {"job_client_uuid", "job1"}, {"field", "photo"},
                                      {"filename", "p.png"}, {"mime_type", "image/png"}, {"data_base64", "iVBORw0KGgo="},
                                      {"created_at", 200}}}}),
            (json{{"id", "job1::photo"}, {"blob_path", std::string("queue_blobs/shop_a/") + kPhotoFile}, {"size_bytes", 8}}));
  // Uses field_name where the first call used field, and has a line break inside its base64 text.
  // Both are accepted; the listing below gives back the name as field and the text without the
  // break.
  ASSERT_TRUE(put(kShopA, "shop_a",
                  {{"id", "job1::receipt"}, {"job_client_uuid", "job1"}, {"field_name", "receipt"},
                   {"data_base64", "UkVD\nRUlQVA=="}, {"created_at", 100}})
                  .contains("ok"));
  // Another database and another tenant, so this attachment can show that nothing done to the
  // first shop touches it.
  ASSERT_TRUE(put(kShopB, "shop_b",
                  {{"id", "job2::photo"}, {"job_client_uuid", "job2"}, {"field", "photo"}, {"data_base64", "QkJC"}})
                  .contains("ok"));
  // One folder per tenant, one file per attachment, and no temporary files left beside them.
  EXPECT_EQ(tree(store()), (std::vector<std::string>{"shop_a", std::string("shop_a/") + kPhotoFile,
                                                     std::string("shop_a/") + kReceiptFile, "shop_b",
                                                     "shop_b/job2__photo_8ebd09836e59840b.bin"}));

  EXPECT_EQ(ok("blob_get", {{"dbName", kShopA}, {"id", "job1::photo"}}),
            (json{{"id", "job1::photo"},
                  {"job_client_uuid", "job1"},
                  {"field", "photo"},
                  {"filename", "p.png"},
                  {"mime_type", "image/png"},
                  {"data_base64", "iVBORw0KGgo="},
                  {"blob_path", std::string("queue_blobs/shop_a/") + kPhotoFile},
                  {"size_bytes", 8},
                  {"created_at", 200}}));
  // each shop has its own table
  EXPECT_EQ(ok("blob_get", {{"dbName", kShopB}, {"id", "job1::photo"}}), json(nullptr));
  // the legacy table is read by the job listing only
  EXPECT_EQ(ok("blob_get", {{"dbName", kShopA}, {"id", "old::scan"}}), json(nullptr));

  const json job1 = ok("blob_list_for_job", {{"dbName", kShopA}, {"jobClientUuid", "job1"}});
  // The legacy row job1::legacy belongs to this job too but is not listed beside the two new ones.
  // The job job-old has no new rows, and its legacy row does appear.
  ASSERT_EQ(job1.size(), 2u);
  // The receipt was stored second, but its created_at of 100 puts it before the photo with 200.
  EXPECT_EQ(job1[0]["id"], "job1::receipt");
  EXPECT_EQ(job1[0]["field"], "receipt");
  EXPECT_EQ(job1[0]["data_base64"], "UkVDRUlQVA==");
  EXPECT_EQ(job1[1]["id"], "job1::photo");
  const json old = ok("blob_list_for_job", {{"dbName", kShopA}, {"jobClientUuid", "job-old"}});
  // A legacy attachment lives in its row and has no file, so blob_path is null. The size still
  // comes from the content: JVBERg== decodes to 4 bytes.
  EXPECT_EQ(old, json::parse(R"([{"id": "old::scan", "job_client_uuid": "job-old", "field": "scan", "filename": "scan.pdf",
      "mime_type": "application/pdf", "data_base64": "JVBERg==", "blob_path": null, "size_bytes": 4, "created_at": 5}])"));
  // An unknown job gives an empty list, where an unknown id gives null.
  EXPECT_EQ(ok("blob_list_for_job", {{"dbName", kShopB}, {"jobClientUuid", "nobody"}}), json::array());

  // the same id under another tenant: the row follows and the old file goes
  const json moved = ok("blob_put", {{"dbName", kShopA},
                                     {"tenantKey", "shop_b"},
                                     {"blob", {{"id", "job1::photo"}, {"job_client_uuid", "job1"}, {"field", "photo"},
                                               {"data_base64", "bW92ZWQ="}, {"created_at", 200}}}});
  // The file name depends on the id and stays the same; just the tenant folder changes. Without
  // the removal checked next, the old file would remain with no row pointing to it.
  EXPECT_EQ(moved["blob_path"], std::string("queue_blobs/shop_b/") + kPhotoFile);
  EXPECT_FALSE(fs::exists(store() / "shop_a" / kPhotoFile));
  EXPECT_EQ(ok("blob_get", {{"dbName", kShopA}, {"id", "job1::photo"}})["data_base64"], "bW92ZWQ=");

  EXPECT_EQ(ok("blob_delete", {{"dbName", kShopA}, {"id", "job1::receipt"}}), true);
  EXPECT_FALSE(fs::exists(store() / "shop_a" / kReceiptFile));
  // The answer tells whether there was anything to delete, so a repeated call is no error but
  // gives false.
  EXPECT_EQ(ok("blob_delete", {{"dbName", kShopA}, {"id", "job1::receipt"}}), false);
  // Deleting reaches the legacy table, although blob_get above did not find this same id.
  EXPECT_EQ(ok("blob_delete", {{"dbName", kShopA}, {"id", "old::scan"}}), true);

  // one row of queue_files and one of the legacy table
  EXPECT_EQ(ok("blob_delete_for_job", {{"dbName", kShopA}, {"jobClientUuid", "job1"}}), 2);
  // The first call removed the photo and job1::legacy, the receipt being gone already. A second
  // call finds nothing in either table and counts 0.
  EXPECT_EQ(ok("blob_delete_for_job", {{"dbName", kShopA}, {"jobClientUuid", "job1"}}), 0);
  // With the new rows gone, a legacy row left behind would now turn up in this listing.
  EXPECT_EQ(ok("blob_list_for_job", {{"dbName", kShopA}, {"jobClientUuid", "job1"}}), json::array());

  // the other shop's attachment outlived every one of these runs
  EXPECT_EQ(ok("blob_get", {{"dbName", kShopB}, {"id", "job2::photo"}})["data_base64"], "QkJC");
  // Emptying a tenant folder does not remove it: shop_a is still there without files.
  EXPECT_EQ(tree(store()), (std::vector<std::string>{"shop_a", "shop_b", "shop_b/job2__photo_8ebd09836e59840b.bin"}));
}

// Compares the answers as text, because two parsed JSON objects are equal whatever the order of
// their members.
TEST_F(BlobCommands, AnswersWriteTheirMembersInTheirOwnOrder) {
  const std::string path = std::string("queue_blobs/shop_a/") + kPhotoFile;
  EXPECT_EQ(answer_text("blob_put", {{"dbName", kShopA},
                                     {"tenantKey", "shop_a"},
                                     {"blob", {{"id", "job1::photo"}, {"job_client_uuid", "job1"}, {"field", "photo"},
                                               {"data_base64", "QUJD"}, {"created_at", 7}}}}),
            R"({"ok":{"id":"job1::photo","blob_path":")" + path + R"(","size_bytes":3}})");
  // The call gave neither a filename nor a type. The filename comes out as photo, the same text as
  // the field, and the type as application/octet-stream.
  const std::string file = R"({"id":"job1::photo","job_client_uuid":"job1","field":"photo","filename":"photo",)"
                           R"("mime_type":"application/octet-stream","data_base64":"QUJD","blob_path":")" +
                           path + R"(","size_bytes":3,"created_at":7})";
  EXPECT_EQ(answer_text("blob_get", {{"dbName", kShopA}, {"id", "job1::photo"}}), R"({"ok":)" + file + "}");
  // The listing must write an attachment exactly as blob_get does, so the same text is reused
  // inside the brackets.
  EXPECT_EQ(answer_text("blob_list_for_job", {{"dbName", kShopA}, {"jobClientUuid", "job1"}}),
            R"({"ok":[)" + file + "]}");
}

TEST_F(BlobCommands, BadInputGetsItsExactErrorAndChangesNothing) {
  // links planted inside the store that lead out of it
  fs::create_directories(store() / "shop_a");
  // Two ways out of the store: a tenant folder that is a link, and below it a link at the very
  // place where shop_a's photo would be written. The tenants planted and shop_a in the table run
  // into them.
  fs::create_directory_symlink(outside(), store() / "planted");
  fs::create_symlink(outside() / "secret.bin", store() / "shop_a" / kPhotoFile);

  const json good = {{"id", "job1::photo"}, {"job_client_uuid", "job1"}, {"field", "photo"}, {"data_base64", "QUJD"}};
  // Copies the good blob and changes or adds one member, so that each case has a single thing
  // wrong with it. Adding field_name gives the same field twice, since it is another name for
  // field.
  auto with = [&](const std::string& key, const json& value) {
    json blob = good;
    blob[key] = value;
    return blob;
  };
  // Letters, but not ASCII ones: the tenant rule refuses them, and the error must still repeat the
  // text unharmed.
  const std::string arabic = "\xD9\x85\xD8\xAA\xD8\xAC\xD8\xB1";
  // The lengths are chosen around the limits. An id of 129 characters fails by itself; one of 125
  // passes that check, but with .bin added the file name has 129 and fails there.
  const struct {
    std::string db;
    std::string tenant;
    json blob;
    // In the base64 errors the symbol is a character code and the offset counts from 0: in QU*D
    // the * is 42 at offset 2. QUJDRB== fails because the B carries bits that belong to no byte.
    // QUJDR has one character left over, which cannot hold a byte, and QUJDRA lacks its padding.
    std::string error;
  } cases[] = {
      {"kesto_web_x.db", "", good, "invalid blob tenant length"},
      {"kesto_web_x.db", std::string(129, 't'), good, "invalid blob tenant length"},
      {"kesto_web_x.db", "shop ", good, "blob tenant must not have leading or trailing whitespace"},
      {"kesto_web_x.db", "..", good, "disallowed path characters in blob tenant: .."},
      {"kesto_web_x.db", "../outside", good, "disallowed path characters in blob tenant: ../outside"},
      {"kesto_web_x.db", "/tmp", good, "disallowed path characters in blob tenant: /tmp"},
      {"kesto_web_x.db", "shop:a", good, "disallowed path characters in blob tenant: shop:a"},
      {"kesto_web_x.db", "shop a", good, "blob tenant must contain only [A-Za-z0-9._-]: shop a"},
      {"kesto_web_x.db", arabic, good, "blob tenant must contain only [A-Za-z0-9._-]: " + arabic},
      {"kesto_web_x.db", "planted", good, "blob tenant directory escapes queue_blobs root"},
      {"kesto_web_x.db", "shop_a", good, "blob file escapes queue_blobs root"},
      {"kesto_web_x.db", "t", with("id", ""), "invalid blob id length"},
      {"kesto_web_x.db", "t", with("id", std::string(129, 'i')), "invalid blob id length"},
      {"kesto_web_x.db", "t", with("id", " job1::photo"), "blob id must not have leading or trailing whitespace"},
      {"kesto_web_x.db", "t", with("id", ".job"), "disallowed path characters in blob id: .job"},
      {"kesto_web_x.db", "t", with("id", "a..b"), "disallowed path characters in blob id: a..b"},
      {"kesto_web_x.db", "t", with("id", "/etc/passwd"), "disallowed path characters in blob id: /etc/passwd"},
      {"kesto_web_x.db", "t", with("id", "..\\x"), "disallowed path characters in blob id: ..\\x"},
      {"kesto_web_x.db", "t", with("id", "job 1"), "blob id must contain only [A-Za-z0-9._:-]: job 1"},
      {"kesto_web_x.db", "t", with("id", std::string(125, 'i')), "invalid blob filename length"},
      {"kesto_web_x.db", "t", with("data_base64", "QU*D"), "invalid base64 blob payload: Invalid symbol 42, offset 2."},
      {"kesto_web_x.db", "t", with("data_base64", "QUJDR"), "invalid base64 blob payload: Invalid input length: 5"},
      {"kesto_web_x.db", "t", with("data_base64", "QUJDRB=="), "invalid base64 blob payload: Invalid last symbol 66, offset 5."},
      {"kesto_web_x.db", "t", with("data_base64", "QUJDRA"), "invalid base64 blob payload: Invalid padding"},
      {"kesto_web_x.db", "t", with("data_base64", "QU=D"), "invalid base64 blob payload: Invalid symbol 61, offset 2."},
      {"kesto_web_x.db", "t", with("data_base64", "-_-_"), "invalid base64 blob payload: Invalid symbol 45, offset 0."},
      {"kesto_web_x.db", "t", json{{"job_client_uuid", "j"}, {"field", "f"}},
       "invalid args `blob` for command `blob_put`: missing field `id`"},
      {"kesto_web_x.db", "t", with("field_name", "photo"), "invalid args `blob` for command `blob_put`: duplicate field `field`"},
      {"sqlite:../kesto_web_x.db", "t", good, "invalid SQLite database name: sqlite:../kesto_web_x.db"},
  };
  // The cases share one store and run in turn, so whatever one of them left behind would show in
  // the checks after the loop.
  for (const auto& c : cases) {
    EXPECT_EQ(put(c.db, c.tenant, c.blob), (json{{"error", c.error}})) << c.tenant << " " << c.blob.dump();
  }

  // nothing opened, nothing written: no database, no new file inside or outside
  EXPECT_FALSE(fs::exists(config() / "kesto_web_x.db"));
  // There is no folder t, although many cases use that tenant: the id and the payload are checked
  // before the tenant's folder is made.
  EXPECT_EQ(tree(store()), (std::vector<std::string>{"planted", "shop_a", std::string("shop_a/") + kPhotoFile}));
  EXPECT_EQ(tree(outside()), std::vector<std::string>{"secret.bin"});
  // The name alone proves little, as a write through the planted link would keep the name and
  // replace the content.
  std::ifstream secret(outside() / "secret.bin");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(secret), {}), "secret");

  // an empty payload is an empty attachment, not an error
  EXPECT_EQ(ok("blob_put", {{"dbName", "kesto_web_x.db"}, {"tenantKey", "t"}, {"blob", with("data_base64", " \n")}}),
            (json{{"id", "job1::photo"}, {"blob_path", std::string("queue_blobs/t/") + kPhotoFile}, {"size_bytes", 0}}));
  // Leaving data_base64 out altogether also gives an attachment of 0 bytes.
  EXPECT_EQ(ok("blob_put", {{"dbName", "kesto_web_x.db"}, {"tenantKey", "t"}, {"blob", json{{"id", "e"}, {"job_client_uuid", "j"}, {"field", "f"}}}})["size_bytes"],
            0);
  // Empty attachments still get a file each.
  EXPECT_EQ(tree(store() / "t"), (std::vector<std::string>{"e.bin", kPhotoFile}));
}

// Rewrites blob_path in the database, as a damaged row might have it, and checks that the commands
// test the path again when they read it and do not rely on the checks made by blob_put.
TEST_F(BlobCommands, ReadersFollowNoRowOutOfTheStore) {
  ASSERT_TRUE(put(kShopA, "shop_a", {{"id", "a"}, {"job_client_uuid", "job1"}, {"field", "f"}, {"data_base64", ""}})
                  .contains("ok"));
  fs::create_directory_symlink(outside(), store() / "planted");
  // This path has the usual shape, tenant folder and file name, so it is refused only once the
  // folder turns out to be a link. No WHERE is needed, as the table holds a single row.
  sql("kesto_web_shop_a.db", "UPDATE queue_files SET blob_path = 'queue_blobs/planted/secret.bin'");
  EXPECT_EQ(call("blob_get", {{"dbName", kShopA}, {"id", "a"}}), (json{{"error", "blob tenant directory escapes queue_blobs root"}}));
  // This one fails by its form alone, before any link matters, and one bad row makes the whole
  // listing an error.
  sql("kesto_web_shop_a.db", "UPDATE queue_files SET blob_path = '../../outside/secret.bin'");
  EXPECT_EQ(call("blob_list_for_job", {{"dbName", kShopA}, {"jobClientUuid", "job1"}}),
            (json{{"error", "invalid blob path: ../../outside/secret.bin"}}));
  sql("kesto_web_shop_a.db", "UPDATE queue_files SET blob_path = 'queue_blobs/planted/secret.bin'");
  // Deleting is more lenient than reading: the row with the bad path is removed and counted, while
  // the file it points to stays, as the next check shows.
  EXPECT_EQ(ok("blob_delete_for_job", {{"dbName", kShopA}, {"jobClientUuid", "job1"}}), 1);
  EXPECT_EQ(tree(outside()), std::vector<std::string>{"secret.bin"});
}

TEST_F(BlobCommands, EveryCommandNeedsTheDataFolder) {
  // without HOME and XDG_DATA_HOME there is no data folder to keep files in
  const std::map<std::string, std::string> environment = {{"XDG_CONFIG_HOME", (root_ / "config").string()}};
  // Five requests for one process, one per line. An error ends just its own request, so all five
  // are answered.
  const std::string lines =
      R"({"cmd":"blob_put","args":{"dbName":"a.db","tenantKey":"t","blob":{"id":"a","job_client_uuid":"j","field":"f"}}})"
      "\n"
      R"({"cmd":"blob_get","args":{"dbName":"a.db","id":"a"}})"
      "\n"
      R"({"cmd":"blob_list_for_job","args":{"dbName":"a.db","jobClientUuid":"j"}})"
      "\n"
      R"({"cmd":"blob_delete","args":{"dbName":"a.db","id":"a"}})"
      "\n"
      R"({"cmd":"blob_delete_for_job","args":{"dbName":"a.db","jobClientUuid":"j"}})"
      "\n";
  const auto result = run_process({KESTO_INVOKE_PATH}, environment, lines);
  std::istringstream out(result.out);
  int answers = 0;
  for (std::string line; std::getline(out, line); ++answers) {
    EXPECT_EQ(json::parse(line), (json{{"error", "failed to resolve app data directory for blob storage"}}));
  }
  // Without this count the loop above would pass even if the process printed nothing.
  EXPECT_EQ(answers, 5);
  // The config folder is known here, so a database could have been created. That none was shows
  // that the data folder is resolved first.
  EXPECT_FALSE(fs::exists(config() / "a.db"));
}

}  // namespace
}  // namespace kesto::app
