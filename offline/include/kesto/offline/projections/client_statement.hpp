#pragma once
// The statement of one client on the device: its sales (with their item
// lines), payments and returns, the pending outbox laid over them, the
// lifetime ledger with the balance after each document, the documents of a
// period newest first with their totals, and the purchasers and notes of
// the client's sales.

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "kesto/core/result.hpp"
#include "kesto/offline/projections/queries.hpp"

namespace kesto::offline::projections {

struct ClientStatementRequest {
  std::string client_id;
  std::optional<std::string> start_date = std::nullopt;
  std::optional<std::string> end_date = std::nullopt;
  bool base_includes_pending_creates = false;
};

// The statement object's JSON text for the database file, written row by
// row, or the first error text.
Result<std::string> local_client_statement_text(const std::filesystem::path& database_path,
                                                const ClientStatementRequest& request);

// The same on an open snapshot.
Result<std::string> local_client_statement_text(ReadSnapshot& snapshot, const ClientStatementRequest& request);

// The statement object (that text read back), or the first error text.
Result<nlohmann::json> local_client_statement(const std::filesystem::path& database_path,
                                              const ClientStatementRequest& request);

// The same on an open snapshot.
Result<nlohmann::json> local_client_statement(ReadSnapshot& snapshot, const ClientStatementRequest& request);

}  // namespace kesto::offline::projections
