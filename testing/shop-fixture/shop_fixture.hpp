#pragma once
// A shop database for tests and benchmarks, filled from a seed: parties,
// funds, categories and products, documents of the eight feed sections
// (with deposits, payment lines and items), dates of every shape, amounts
// as integers, reals, texts and texts with thousands separators, cancelled
// and deleted rows, and an outbox of creates, edits, cancellations and
// mixed payments in every status.
//
// Beside them it writes what the tests compare against, in two side tables
// that no projection reads:
//   fixture_documents (section, id, cents, date10, cancelled, deleted,
//                      counterparty, method, recipient)  one row per mirror document
//   fixture_jobs      (job, kind, section, target, cents, rows_added,
//                      counterparty, date10, method, line)  one row per outbox job
//                                                         (per line of a mixed payment)
// `kind` is "create", "edit" (cents: the document's amount after the edit,
// or null when the edit leaves it) or "cancel"; `rows_added` is the number
// of feed rows a create adds (0 for a create the server already has).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kesto/core/result.hpp"

namespace kesto::testing {

struct ShopFixtureOptions {
  std::uint64_t seed = 1;
  std::size_t documents = 200;  // across the eight sections
  std::size_t jobs = 20;
};

// The counterparty names the documents use, with the Arabic letter forms a
// search has to fold (hamza, alef maksura, teh marbuta) and Arabic-Indic digits.
const std::vector<std::string>& fixture_party_names();

// Creates the layout's tables in a new file and fills them.
Status write_shop_fixture(const std::filesystem::path& file, const ShopFixtureOptions& options);

}  // namespace kesto::testing
