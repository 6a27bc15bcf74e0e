// The statement and dashboard commands refuse a bytes payload at their
// first key, before any folder or database is touched.

#include <gtest/gtest.h>

#include "commands/commands.hpp"
#include "runtime/runtime.hpp"
#include "test_host.hpp"

namespace kesto::app::commands {
namespace {

using nlohmann::json;

TEST(StatementArgs, ABytesPayloadIsRefusedAtDbName) {
  testing_support::RecordingHost host;
  Runtime runtime({1, 1});
  CommandContext ctx{host, runtime};
  const struct {
    const char* name;
    CommandResult (*body)(CommandContext&, const CommandArgs&);
  } commands[] = {{"local_fund_statement", local_fund_statement},
                  {"local_client_statement", local_client_statement},
                  {"local_supplier_statement", local_supplier_statement},
                  {"local_dashboard_summary", local_dashboard_summary}};
  for (const auto& c : commands) {
    const auto refused = c.body(ctx, CommandArgs(c.name, json::object(), true));
    ASSERT_FALSE(refused.has_value()) << c.name;
    EXPECT_EQ(refused.error(), std::string("invalid args `dbName` for command `") + c.name + "`: command " + c.name +
                                   " expected a value for key dbName but the IPC call used a bytes payload");
  }
}

}  // namespace
}  // namespace kesto::app::commands
