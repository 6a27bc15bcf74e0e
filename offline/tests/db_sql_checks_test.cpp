/*
 * Tables of accepted and refused inputs for the text checks that run on SQL without a database:
 * identifier validation, skipping of leading space and comments, the read-only test and the
 * whole-word search. The checks look at characters and words and do not parse SQL, so several
 * cases pin down where that gives a stricter or looser answer than a parser would.
 */
#include <gtest/gtest.h>

#include "kesto/offline/db/sql_checks.hpp"

namespace kesto::offline::db {
namespace {

TEST(SqlIdentifier, ChecksLengthStartAndCharacters) {
  const std::string max(128, 'a');
  const std::string over(129, 'a');
  struct Case {
    std::string identifier;
    std::string error;  // empty when accepted
  };
  // Length is checked first, so an empty name gets the length error with nothing after the colon.
  // The limit is 128 characters: 128 pass, 129 fail. Keywords such as select are accepted, while
  // bytes outside ASCII are refused both at the start and later on.
  const std::vector<Case> cases = {
      {"products", ""},
      {"_x9", ""},
      {"select", ""},
      {max, ""},
      {over, "invalid SQL identifier length: " + over},
      {"", "invalid SQL identifier length: "},
      {"9lives", "SQL identifier must start with ASCII letter or underscore: 9lives"},
      {"\xD8\xA7x", "SQL identifier must start with ASCII letter or underscore: \xD8\xA7x"},
      {"a-b", "SQL identifier contains disallowed characters: a-b"},
      {"a\xC3\xA9", "SQL identifier contains disallowed characters: a\xC3\xA9"},
      {"a\"b", "SQL identifier contains disallowed characters: a\"b"},
      {"a b", "SQL identifier contains disallowed characters: a b"},
  };
  for (const auto& c : cases) {
    auto result = validate_sql_identifier(c.identifier);
    if (c.error.empty()) {
      EXPECT_TRUE(result.has_value()) << c.identifier;
    } else {
      ASSERT_FALSE(result.has_value()) << c.identifier;
      EXPECT_EQ(result.error(), c.error);
    }
  }
}

TEST(SqlText, SkipsLeadingWhiteSpaceAndComments) {
  EXPECT_EQ(skip_sql_whitespace_and_comments("  -- note\n /* block */\u3000SELECT 1"), "SELECT 1");
  EXPECT_EQ(skip_sql_whitespace_and_comments("-- only a comment"), "");
  EXPECT_EQ(skip_sql_whitespace_and_comments("/* never closed SELECT 1"), "");
  // Block comments do not nest: the first closing mark ends the comment, and the rest is returned
  // as SQL.
  EXPECT_EQ(skip_sql_whitespace_and_comments("/* a /* b */ c */"), "c */");
  EXPECT_EQ(skip_sql_whitespace_and_comments(" x"), "x");
  EXPECT_EQ(skip_sql_whitespace_and_comments(""), "");
}

TEST(SqlText, ClassifiesReadOnlyStatements) {
  // A digit right after the keyword is accepted, as in select1, but a letter is not, as SELECTX
  // among the writes shows. The name deleted_rows does not count as the word DELETE.
  const std::vector<std::string> reads = {
      "select 1",
      "   -- c\n/* b */ SELECT * FROM t",
      "select1",
      "EXPLAIN QUERY PLAN SELECT * FROM t",
      "VALUES (1)",
      "WITH x AS (SELECT 1) SELECT * FROM x",
      "WITH deleted_rows AS (SELECT 1) SELECT * FROM deleted_rows",
      "PRAGMA journal_mode",
      "PRAGMA table_info(\"products\")",
      "PRAGMA user_version",
      "\xC2\xA0SELECT 1",
  };
  for (const auto& sql : reads) EXPECT_TRUE(is_read_only_sql(sql)) << sql;

  // Doubtful text counts as a write. The WITH query that merely holds 'insert' in a string is
  // refused although it only reads, and so are a SELECT in parentheses and text with no statement
  // at all.
  const std::vector<std::string> writes = {
      "",
      "-- only a comment",
      "/* never closed SELECT 1",
      "(SELECT 1)",
      "SELECTX 1",
      "WITH x AS (SELECT 1) DELETE FROM t",
      "WITH x AS (SELECT 'insert') SELECT * FROM x",
      "PRAGMA journal_mode=WAL",
      "PRAGMA user_version = 19",
      "PRAGMA optimize",
      "PRAGMA wal_checkpoint(TRUNCATE)",
      "PRAGMA index_list(optimize_log)",
      "INSERT INTO t VALUES (1)",
      "UPDATE t SET a = 1",
      "DELETE FROM t",
      "CREATE TABLE t (a)",
      "BEGIN",
      "REPLACE INTO t VALUES (1)",
  };
  for (const auto& sql : writes) EXPECT_FALSE(is_read_only_sql(sql)) << sql;
}

TEST(SqlText, FindsWholeWordsOnly) {
  struct Case {
    std::string text;
    std::string word;
    bool found;
  };
  // Letters and underscores next to the word prevent a match, while quotes, dots, semicolons and
  // the ends of the text do not. The search is case-sensitive, so the caller must bring text and
  // word to the same case. An empty word is never found.
  const std::vector<Case> cases = {
      {"SELECT 1;DELETE FROM t", "DELETE", true},
      {"DELETE FROM t", "DELETE", true},
      {"SELECT DELETE", "DELETE", true},
      {"SELECT DELETED", "DELETE", false},
      {"SELECT _DELETE", "DELETE", false},
      {"update \"products\" set a=1", "products", true},
      {"update main.products set a=1", "products", true},
      {"insert into products_category", "products", false},
      {"x", "", false},
      {"ab", "abc", false},
      {"delete", "DELETE", false},
  };
  for (const auto& c : cases) EXPECT_EQ(contains_sql_word(c.text, c.word), c.found) << c.text << " / " << c.word;
}

}  // namespace
}  // namespace kesto::offline::db
