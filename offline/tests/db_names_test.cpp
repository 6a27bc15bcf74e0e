#include <fstream>

#include <gtest/gtest.h>

#include "kesto/offline/db/names.hpp"
#include "support/temp_folder.hpp"

namespace kesto::offline::db {
namespace {

struct NameCase {
  std::string name;
  std::string expected;  // the accepted name, or the error text
  bool accepted;
};

TEST(DatabaseName, AcceptsOrRefusesWithTheReceivedName) {
  const std::vector<NameCase> cases = {
      {"kesto_web_a.db", "kesto_web_a.db", true},
      {"sqlite:kesto_web_a.db", "kesto_web_a.db", true},
      {"sqlite:", "SQLite database name must not be empty", false},
      {"", "SQLite database name must not be empty", false},
      {" a.db", "SQLite database name must not contain leading or trailing whitespace", false},
      {"sqlite:a.db\t", "SQLite database name must not contain leading or trailing whitespace", false},
      {"a.db\xC2\xA0", "SQLite database name must not contain leading or trailing whitespace", false},
      {"sqlite:a/b.db", "invalid SQLite database name: sqlite:a/b.db", false},
      {"a\\b.db", "invalid SQLite database name: a\\b.db", false},
      {"a..b.db", "invalid SQLite database name: a..b.db", false},
      {"c:a.db", "invalid SQLite database name: c:a.db", false},
      {"SQLITE:a.db", "invalid SQLite database name: SQLITE:a.db", false},
      {std::string("a\0b.db", 6), std::string("invalid SQLite database name: a\0b.db", 36), false},
      {"/abs.db", "invalid SQLite database name: /abs.db", false},
      {".", "invalid SQLite database filename: .", false},
      {"sqlite:.", "invalid SQLite database filename: sqlite:.", false},
      {"a b.db", "a b.db", true},
      {"a\nb.db", "SQLite database name must not contain control characters", false},
      {"sqlite:x\x01\x1b[2J.db", "SQLite database name must not contain control characters", false},
      {"a\x7f.db", "SQLite database name must not contain control characters", false},
      {"a\xC2\x85.db", "SQLite database name must not contain control characters", false},
      {"\n\n", "SQLite database name must not contain leading or trailing whitespace", false},
      {"متجر_أ.db", "متجر_أ.db", true},
  };
  for (const auto& c : cases) {
    auto result = validate_database_name(c.name);
    if (c.accepted) {
      ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error();
      EXPECT_EQ(*result, c.expected);
    } else {
      ASSERT_FALSE(result.has_value()) << c.name;
      EXPECT_EQ(result.error(), c.expected);
    }
  }
}

TEST(DatabaseName, PrefixedAndBareNamesShareOnePathAndKey) {
  testing::TempFolder folder;
  auto bare = resolve_database_path(folder / "config", "kesto_web_a.db");
  auto prefixed = resolve_database_path(folder / "config", "sqlite:kesto_web_a.db");
  ASSERT_TRUE(bare && prefixed);
  EXPECT_EQ(*bare, *prefixed);
  EXPECT_TRUE(std::filesystem::is_directory(folder / "config"));
  EXPECT_EQ(database_registry_key(*bare), database_registry_key(*prefixed));
}

TEST(DatabaseName, ConfigFolderThatCannotBeCreatedIsReported) {
  testing::TempFolder folder;
  std::ofstream(folder / "file") << "x";
  auto path = resolve_database_path(folder / "file" / "config", "a.db");
  ASSERT_FALSE(path);
  EXPECT_TRUE(path.error().starts_with("failed to create app config directory: ")) << path.error();
}

TEST(DatabaseKey, CanonicalFolderOrThePathItself) {
  testing::TempFolder folder;
  std::filesystem::create_directories(folder / "x");
  EXPECT_EQ(database_registry_key(folder / "x" / ".." / "a.db"), std::filesystem::canonical(folder.path()) / "a.db");
  const auto missing = folder / "missing" / "a.db";
  EXPECT_EQ(database_registry_key(missing), missing);
  EXPECT_EQ(database_registry_key("a.db"), std::filesystem::path("a.db"));
}

}  // namespace
}  // namespace kesto::offline::db
