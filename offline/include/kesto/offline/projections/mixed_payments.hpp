#pragma once
// One payment row per line of a pending mixed payment, with the keys that
// mirrored client_payments and supplier_payments rows carry.

#include <vector>

#include <nlohmann/json.hpp>

namespace kesto::offline::projections {

// Rows of a "payment_mixed" payload (lines from payments, lines or
// payments_json); ids "{id}-{i}" (or client_uuid, or "mixed-pay").
std::vector<nlohmann::json> mixed_payment_rows(const nlohmann::json& payload);

// Rows of a "supplier_payment_mixed" payload (its "lines" array only).
std::vector<nlohmann::json> mixed_supplier_payment_rows(const nlohmann::json& payload);

}  // namespace kesto::offline::projections
