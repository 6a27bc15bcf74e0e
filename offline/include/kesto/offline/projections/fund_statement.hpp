#pragma once
// The statement of one cash or bank fund on the device: every document of
// the mirror and the outbox that moves its money, in ledger order with
// running balances, totals, day totals and today's figures, and one page of
// the period's transactions, newest first.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kesto/core/result.hpp"
#include "kesto/offline/projections/fund_entries.hpp"
#include "kesto/offline/projections/pending_overlay.hpp"
#include "kesto/offline/projections/queries.hpp"

namespace kesto::offline::projections {

struct FundStatementRequest {
  std::string fund_id;
  std::uint64_t page = 1;        // 0 reads as 1
  std::uint64_t page_size = 30;  // 0: the whole period on one page
  std::optional<std::string> start_date = std::nullopt;
  std::optional<std::string> end_date = std::nullopt;
  bool base_includes_pending_creates = false;
};

// The statement object for the database file, or the first error text.
Result<nlohmann::json> local_fund_statement(const std::filesystem::path& database_path,
                                            const FundStatementRequest& request);

// The same on an open snapshot, with today's UTC date given.
Result<nlohmann::json> local_fund_statement(ReadSnapshot& snapshot, const FundStatementRequest& request,
                                            std::string_view today);

// The answer built from the fund's movements (in the order they were made),
// its row and the overlay after the last pending edit was laid over.
Result<nlohmann::json> fund_statement_result(const std::vector<FundTransaction>& movements, const ProjectionRow* fund,
                                             const FundStatementRequest& request, const PendingOverlay& overlay,
                                             std::string_view today);

}  // namespace kesto::offline::projections
