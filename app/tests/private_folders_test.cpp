// The application folders are the owner's only, through kesto-invoke: what
// the commands write is 0700 and 0600 whatever the user's umask, a folder
// left open too widely is narrowed at start (never widened), and a folder
// owned by another user stops the start with a text naming it.

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "file_modes.hpp"
#include "invoke_session.hpp"
#include "subprocess.hpp"

namespace kesto::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace testing_support;

constexpr const char* kDb = "sqlite:kesto_web_private.db";

class PrivateFolders : public testing::Test {
 protected:
  PrivateFolders() {
    static std::atomic<int> counter{0};
    root_ = fs::temp_directory_path() / ("kesto-private-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(root_);
    // The usual umask of a desktop account: what the application must not
    // pass on to its own files. kesto-invoke inherits it.
    user_umask_ = ::umask(022);
    fs::create_directories(root_);
  }
  ~PrivateFolders() override {
    ::umask(user_umask_);
    // Folders a test left without write bits must not keep their files.
    std::error_code ignored;
    for (const auto& folder : {config_dir(), data_dir()}) fs::permissions(folder, fs::perms::owner_all, ignored);
    fs::remove_all(root_, ignored);
  }

  std::map<std::string, std::string> environment() const {
    return {{"HOME", (root_ / "home").string()},
            {"XDG_CONFIG_HOME", (root_ / "config").string()},
            {"XDG_DATA_HOME", (root_ / "data").string()}};
  }
  fs::path config_dir() const { return root_ / "config" / "app.kesto.desktop"; }
  fs::path data_dir() const { return root_ / "data" / "app.kesto.desktop"; }

  static json ok(const json& answer) {
    EXPECT_TRUE(answer.contains("ok")) << answer.dump();
    return answer.value("ok", json());
  }

  fs::path root_;
  mode_t user_umask_ = 022;
};

TEST_F(PrivateFolders, WhatTheCommandsWriteIsTheOwnersOnly) {
  fs::create_directories(config_dir());
  fs::permissions(config_dir(), static_cast<fs::perms>(0775));
  {
    InvokeSession s(environment());
    ok(s.call("db_open", {{"dbName", kDb}}));
    ok(s.call("db_query", {{"dbName", kDb}, {"sql", "PRAGMA journal_mode=WAL"}}));
    ok(s.call("db_exec", {{"dbName", kDb}, {"sql", "CREATE TABLE sales (id INTEGER PRIMARY KEY, client TEXT)"}}));
    ok(s.call("db_exec", {{"dbName", kDb}, {"sql", "INSERT INTO sales (client) VALUES ('سارة')"}}));
    ok(s.call("blob_put", {{"dbName", kDb},
                           {"tenantKey", "shop"},
                           {"blob", {{"id", "job1::photo"}, {"job_client_uuid", "job1"}, {"field", "photo"},
                                     {"data_base64", "iVBORw0KGgo="}}}}));
    ok(s.call("db_backup", {{"dbName", kDb}}));
    EXPECT_EQ(ok(s.call("db_health_check", {{"dbName", kDb}}))["ok"], true);
    s.call("record_nav_breadcrumb", {{"route", "/pos"}});
    EXPECT_TRUE(fs::exists(data_dir() / "session_running.json"));
    // The files as they are while the database is open, WAL and all.
    EXPECT_EQ(not_owner_only(config_dir()), std::vector<std::string>{});
    EXPECT_EQ(not_owner_only(data_dir()), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(config_dir() / "kesto_web_private.db-wal"));
    EXPECT_EQ(s.finish(), 0);
  }
  const auto data = modes_under(data_dir());
  ASSERT_EQ(data.size(), 6u) << testing::PrintToString(data);
  EXPECT_EQ(data[0], ". 0700");
  EXPECT_EQ(data[1], "backups 0700");
  EXPECT_TRUE(data[2].starts_with("backups/kesto_web_private_backup_") && data[2].ends_with(" 0600")) << data[2];
  EXPECT_EQ(data[3], "queue_blobs 0700");
  EXPECT_EQ(data[4], "queue_blobs/shop 0700");
  EXPECT_TRUE(data[5].starts_with("queue_blobs/shop/job1__photo_") && data[5].ends_with(" 0600")) << data[5];
  EXPECT_EQ(modes_under(config_dir()), (std::vector<std::string>{". 0700", "kesto_web_private.db 0600"}));
  // The XDG folders above them are the user's to manage; created here by
  // the test, they keep the test's modes.
  EXPECT_EQ(mode_of(root_ / "config"), 0755u);
}

struct NarrowingCase {
  mode_t before;
  mode_t after;
};

class NarrowedAtStart : public PrivateFolders, public testing::WithParamInterface<NarrowingCase> {};

TEST_P(NarrowedAtStart, BothFoldersKeepTheOwnersBitsOnly) {
  const auto [before, after] = GetParam();
  for (const auto& folder : {config_dir(), data_dir()}) {
    fs::create_directories(folder);
    std::ofstream(folder / "kept.txt") << "x";
    ASSERT_EQ(::chmod(folder.c_str(), before), 0);
  }
  EXPECT_EQ(run_process({KESTO_INVOKE_PATH}, environment(), "").exit_code, 0);
  EXPECT_EQ(mode_of(config_dir()), after);
  EXPECT_EQ(mode_of(data_dir()), after);
  EXPECT_TRUE(fs::exists(config_dir() / "kept.txt")) << "nothing inside is touched";
}

INSTANTIATE_TEST_SUITE_P(Table, NarrowedAtStart,
                         testing::Values(NarrowingCase{0775, 0700}, NarrowingCase{0755, 0700},
                                         NarrowingCase{0777, 0700}, NarrowingCase{01777, 0700},
                                         NarrowingCase{02750, 0700}, NarrowingCase{0700, 0700},
                                         NarrowingCase{0500, 0500}, NarrowingCase{0555, 0500}));

TEST_F(PrivateFolders, FoldersThatDoNotExistYetAreLeftToTheCommands) {
  EXPECT_EQ(run_process({KESTO_INVOKE_PATH}, environment(), "").exit_code, 0);
  EXPECT_FALSE(fs::exists(config_dir()));
  // The session sentinel is what every start writes (and a clean end
  // deletes): its folder is made under the private umask.
  EXPECT_EQ(mode_of(data_dir()), 0700u);
  EXPECT_FALSE(fs::exists(data_dir() / "session_running.json"));
}

class OwnedByAnotherUser : public PrivateFolders, public testing::WithParamInterface<bool> {};

TEST_P(OwnedByAnotherUser, StopsTheStartNamingTheFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user takes root";
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const uid_t nobody_uid = nobody->pw_uid;
  const bool config = GetParam();
  const fs::path folder = config ? config_dir() : data_dir();
  fs::create_directories(folder);
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  ASSERT_EQ(::chown(folder.c_str(), nobody_uid, static_cast<gid_t>(-1)), 0);

  const std::string call = json{{"cmd", "db_open"}, {"args", {{"dbName", kDb}}}, {"id", 1}}.dump() + "\n";
  const auto run = run_process({KESTO_INVOKE_PATH}, environment(), call, std::chrono::seconds(60),
                               Captured::standard_error);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "kesto-invoke: the application folder " + folder.string() + " belongs to another user (nobody, uid " +
                         std::to_string(nobody_uid) +
                         "), not to this one (root, uid 0): it is not used; give it to this user or remove it\n");
  EXPECT_EQ(mode_of(folder), 0755u) << "a refused folder is left as it is";
  EXPECT_FALSE(fs::exists(config_dir() / "kesto_web_private.db"));
}

INSTANTIATE_TEST_SUITE_P(ConfigAndData, OwnedByAnotherUser, testing::Bool(),
                         [](const auto& info) { return info.param ? "config" : "data"; });

}  // namespace
}  // namespace kesto::app
