/*
 * Pins down the command table and its lookup: how many commands there are, which run kind some of
 * them have, and that find_command matches whole names byte for byte. Adding a command or changing
 * its kind can require an edit here.
 */
#include "dispatch/command_table.hpp"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace kesto::app {
namespace {

// Both counts are needed: the set shows that 39 names are distinct, and the table size shows that
// no row repeats one.
TEST(CommandTable, HoldsTheThirtyNineNamesOnce) {
  std::set<std::string_view> names;
  for (const auto& spec : command_table()) names.insert(spec.name);
  EXPECT_EQ(names.size(), 39u);
  EXPECT_EQ(command_table().size(), 39u);
}

// Compares whole sets, so an extra command of one of these kinds fails just as a missing one does.
// Table order does not matter.
TEST(CommandTable, RunsEightInlinePrintJobsOnTheBlockingPoolAndPbkdf2ApartFromThem) {
  std::set<std::string_view> inline_names, blocking_names, computation_names;
  for (const auto& spec : command_table()) {
    if (spec.kind == RunKind::on_event_loop) inline_names.insert(spec.name);
    if (spec.kind == RunKind::blocking) blocking_names.insert(spec.name);
    if (spec.kind == RunKind::computation) computation_names.insert(spec.name);
  }
  EXPECT_EQ(inline_names, (std::set<std::string_view>{"sync_cancel", "list_system_printers", "mark_session_state",
                                                     "record_nav_breadcrumb", "take_pending_crash_reports",
                                                     "native_tafqeet", "native_shape_arabic_bidi",
                                                     "native_fifo_quote_and_pop"}));
  EXPECT_EQ(blocking_names,
            (std::set<std::string_view>{"print_escpos_raw", "print_escpos_tcp", "print_pdf_native"}));
  EXPECT_EQ(computation_names, std::set<std::string_view>{"native_pbkdf2_sha256"});
}

TEST(CommandTable, FindsEveryNameByItself) {
  for (const auto& spec : command_table()) {
    // A copy, so that the match compares bytes rather than addresses.
    const std::string name(spec.name);
    const CommandSpec* found = find_command(name);
    ASSERT_NE(found, nullptr) << name;
    EXPECT_EQ(found->name, spec.name);
  }
}

// The near misses differ in case, in a leading or trailing space, or by one character too many or
// too few. Some have a real name's length, so comparing lengths alone would not reject them.
TEST(CommandTable, MatchesExactlyAndCaseSensitively) {
  for (const char* name : {"", "db", "DB_OPEN", "Db_open", "db_opeN", "db_open ", " db_open", "db_ope", "db_openx",
                           "plugin:event|listen", "native_tafqeeT", "take_pending_crash_reportS",
                           "take_pending_crash_reports_", "xxxxxxxxxx", "xxxxxxxxxxxx", "xxxxxxxxxxxxx",
                           "local_client_statemenT", "native_fifo_quote_and_po"}) {
    EXPECT_EQ(find_command(name), nullptr) << name;
  }
  // A name with an embedded NUL of a command's length is not that command.
  EXPECT_EQ(find_command(std::string_view("db_ope\0", 7)), nullptr);
}

}  // namespace
}  // namespace kesto::app
