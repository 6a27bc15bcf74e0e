#pragma once
// The dashboard on the device: the documents of a period (sales,
// purchases, expenses, client and supplier payments) with the pending
// outbox laid over them, what clients owe and what is owed to suppliers,
// the funds, the stock, short-term trends, a seven-day chart, the top
// debtors and suppliers, and the ten most recent operations.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kesto/core/result.hpp"
#include "kesto/offline/projections/queries.hpp"

namespace kesto::offline::projections {

struct DashboardRequest {
  std::optional<std::string> start_date = std::nullopt;
  std::optional<std::string> end_date = std::nullopt;
  // The caller's date (or date and time); today's UTC date when none.
  std::optional<std::string> today_iso = std::nullopt;
  bool base_includes_pending_creates = false;
};

// The dashboard object for the database file, or the first error text.
Result<nlohmann::json> local_dashboard_summary(const std::filesystem::path& database_path,
                                               const DashboardRequest& request);

// The same on an open snapshot.
Result<nlohmann::json> local_dashboard_summary(ReadSnapshot& snapshot, const DashboardRequest& request);

}  // namespace kesto::offline::projections
