#pragma once
// One payment row per line of a pending mixed payment, with the keys that
// mirrored client_payments and supplier_payments rows carry.

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kesto::offline::projections {

// The base of the line ids of a mixed payment that names neither itself nor
// its job.
inline constexpr std::string_view kAnonymousMixedBase = "mixed-pay";

// Rows of a "payment_mixed" payload (lines from payments, lines or
// payments_json); ids "{id}-{i}" (or client_uuid, or `anonymous_base`: the
// job's own id where it has one).
std::vector<nlohmann::json> mixed_payment_rows(const nlohmann::json& payload,
                                               std::string_view anonymous_base = kAnonymousMixedBase);

// Rows of a "supplier_payment_mixed" payload (its "lines" array only); ids
// "{id}-{i}", with `anonymous_base` (the job's own id where it has one) for
// a payload without an id.
std::vector<nlohmann::json> mixed_supplier_payment_rows(const nlohmann::json& payload,
                                                        std::string_view anonymous_base = "");

}  // namespace kesto::offline::projections
