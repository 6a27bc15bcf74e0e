#pragma once
// The account statement of one supplier on the device: its purchases,
// payments and purchase returns with the pending outbox laid over them,
// each with its debit, credit and the balance after it, counted back from
// the supplier's current balance; the lines of a date window, newest first.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kesto/core/result.hpp"
#include "kesto/offline/projections/queries.hpp"

namespace kesto::offline::projections {

struct SupplierStatementRequest {
  std::string supplier_id;
  std::optional<std::string> start_date = std::nullopt;
  std::optional<std::string> end_date = std::nullopt;
  bool base_includes_pending_creates = false;
};

// A money sum of the statement that leaves the 128-bit range.
inline constexpr std::string_view kSupplierStatementOverflow =
    "overflow in kessto_offline::projections::local_supplier_statement";

// The statement object's JSON text for the database file, written line by
// line, or the first error text.
Result<std::string> local_supplier_statement_text(const std::filesystem::path& database_path,
                                                  const SupplierStatementRequest& request);

// The same on an open snapshot.
Result<std::string> local_supplier_statement_text(ReadSnapshot& snapshot, const SupplierStatementRequest& request);

// The statement object (that text read back), or the first error text.
Result<nlohmann::json> local_supplier_statement(const std::filesystem::path& database_path,
                                                const SupplierStatementRequest& request);

// The same on an open snapshot.
Result<nlohmann::json> local_supplier_statement(ReadSnapshot& snapshot, const SupplierStatementRequest& request);

}  // namespace kesto::offline::projections
