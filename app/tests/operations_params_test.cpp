// The `params` argument of local_operations in every form, and the
// refusals that stop the command before it reads anything.

#include <gtest/gtest.h>

#include "commands/commands.hpp"
#include "commands/operations_params.hpp"
#include "runtime/runtime.hpp"
#include "test_host.hpp"

namespace kesto::app::commands {
namespace {

using nlohmann::json;

// Checks how the params of local_operations are read, first through the reader alone and then
// through the command. The reader turns null, an object or an array into a set of optional fields,
// or returns the bare cause of a refusal. The command puts its own name and the argument's in
// front of that cause and stops there. The reader's tests need no host or runtime; the command's
// test builds both.
TEST(OperationsParams, ObjectsArraysAndNull) {
  EXPECT_FALSE(read_local_operations_params(nullptr)->page.has_value());
  // Values are kept as sent: page 0 stays 0 and " sale " keeps its spaces, so adjusting them is
  // left to later code. A null member counts as absent and an unknown one such as sort is ignored.
  const auto object = read_local_operations_params(
      {{"page", 0}, {"pageSize", 5}, {"opType", " sale "}, {"dateRange", "week"}, {"todayIso", "2024-03-10"},
       {"dateFrom", nullptr}, {"sort", "ignored"}});
  ASSERT_TRUE(object.has_value());
  EXPECT_EQ(object->page, 0u);
  EXPECT_EQ(object->page_size, 5u);
  EXPECT_EQ(object->type, " sale ");
  EXPECT_EQ(object->date_range, "week");
  EXPECT_EQ(object->today_iso, "2024-03-10");
  EXPECT_FALSE(object->date_from.has_value());
  // In an array the position names the field: page, page size, search, type, method, status,
  // range, from, to, today. Null leaves its field empty, and a shorter array, as in the last
  // check, leaves the rest empty.
  const auto array = read_local_operations_params(json::array({2, nullptr, "x", "sale", "cash", "active", "today",
                                                               "2024-01-01", "2024-01-31", "2024-01-15"}));
  ASSERT_TRUE(array.has_value());
  EXPECT_EQ(array->page, 2u);
  EXPECT_FALSE(array->page_size.has_value());
  EXPECT_EQ(array->status, "active");
  EXPECT_EQ(array->today_iso, "2024-01-15");
  EXPECT_EQ(read_local_operations_params(json::array({3}))->page, 3u);
}

TEST(OperationsParams, RefusalsNameTheField) {
  // A duplicate is reported under the field's first name, whichever spellings met: opType with
  // op_type gives `type`. 2.0 is refused although it is a whole number, since only its JSON type
  // is judged.
  const struct {
    json value;
    const char* cause;
  } cases[] = {
      {{{"type", "sale"}, {"opType", "sale"}}, "duplicate field `type`"},
      {{{"page_size", 1}, {"pageSize", 2}}, "duplicate field `page_size`"},
      {{{"op_type", "a"}, {"opType", "b"}}, "duplicate field `type`"},
      {{{"dateTo", "a"}, {"date_to", "b"}}, "duplicate field `date_to`"},
      {{{"page", -1}}, "invalid value: integer `-1`, expected u64"},
      {{{"page", 2.0}}, "invalid type: floating point `2.0`, expected u64"},
      {{{"page", "2"}}, "invalid type: string \"2\", expected u64"},
      {{{"search", 5}}, "invalid type: integer `5`, expected a string"},
      {json::array({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), "invalid length 11, expected fewer elements in array"},
      {json::array({"1"}), "invalid type: string \"1\", expected u64"},
      {7, "invalid type: integer `7`, expected struct LocalOperationsParams"},
      {"page=1", "invalid type: string \"page=1\", expected struct LocalOperationsParams"},
      {true, "invalid type: boolean `true`, expected struct LocalOperationsParams"},
  };
  for (const auto& c : cases) {
    const auto read = read_local_operations_params(c.value);
    ASSERT_FALSE(read.has_value()) << c.value.dump();
    EXPECT_EQ(read.error(), c.cause) << c.value.dump();
  }
}

TEST(OperationsParams, TheCommandRefusesBeforeReading) {
  // The context refers to the host and the runtime, so both are made first and outlive the calls
  // below.
  testing_support::RecordingHost host;
  Runtime runtime({1, 1});
  CommandContext ctx{host, runtime};
  const json bad = {{"dbName", "sqlite:never-opened.db"}, {"params", {{"page", -1}}}};
  const auto refused = local_operations(ctx, CommandArgs("local_operations", bad));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            "invalid args `params` for command `local_operations`: invalid value: integer `-1`, expected u64");
  // Refusing must leave no database file behind.
  EXPECT_FALSE(std::filesystem::exists("/tmp/kesto-test-config/never-opened.db"));

  // The final true marks the call as having a bytes payload, which has no named members, so the
  // first argument looked for, dbName, is the one reported.
  const auto bytes = local_operations(ctx, CommandArgs("local_operations", json::object(), true));
  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(bytes.error(),
            "invalid args `dbName` for command `local_operations`: command local_operations expected a value for key "
            "dbName but the IPC call used a bytes payload");

  // A member the call's text repeated is named by its field's first name.
  for (const auto& [member, field] : {std::pair{"page", "page"}, {"pageSize", "page_size"}, {"opType", "type"}}) {
    // A parsed object holds a key only once, so repeats found in the call's text are handed over
    // separately. The params still carry the bad page of -1, yet the duplicate is what gets
    // reported, so it is judged before the values.
    const RepeatedMembers repeated = {{"params", member}};
    const auto twice = local_operations(ctx, CommandArgs("local_operations", bad, false, &repeated));
    ASSERT_FALSE(twice.has_value());
    EXPECT_EQ(twice.error(),
              std::string("invalid args `params` for command `local_operations`: duplicate field `") + field + "`");
  }
}

}  // namespace
}  // namespace kesto::app::commands
