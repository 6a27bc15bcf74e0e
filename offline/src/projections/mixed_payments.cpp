/*
 * Splits one payment made of several lines into separate payment rows, for clients and for
 * suppliers. Each row starts with fields shared from the payload, takes its line's own fields over
 * them, and then gets its id. The rows of one payload carry the same group_id, and the payload's
 * discount goes on the last row so that it counts once.
 */
#include "kesto/offline/projections/mixed_payments.hpp"

#include <initializer_list>
#include <string_view>

#include "kesto/core/decimal.hpp"
#include "kesto/offline/projections/row_readers.hpp"

namespace kesto::offline::projections {
namespace {

using nlohmann::json;

// A key the payload lacks stays absent from the row instead of becoming null.
void copy_keys(const json& payload, std::initializer_list<std::string_view> keys, json& row) {
  for (const auto key : keys) {
    if (const json* value = member(payload, key)) row[std::string(key)] = *value;
  }
}

// The payload's client_uuid, else its id (copied as they are), else null.
json group_id_of(const json& payload) {
  if (const json* uuid = member(payload, "client_uuid")) return *uuid;
  if (const json* id = member(payload, "id")) return *id;
  return nullptr;
}

// A line's value replaces one already copied from the payload under the same key, so this must run
// after copy_keys.
void copy_entries(const json& line, json& row) {
  for (const auto& [key, value] : line.items()) row[key] = value;
}

// Runs after the line is copied, so an id brought by the line wins over the fallback. Both id
// fields end up with the same text.
void set_ids(json& row, const std::string& fallback) {
  const std::string id = json_value_text(member(row, "id")).value_or(fallback);
  row["id"] = id;
  row["client_uuid"] = id;
}

}  // namespace

std::vector<json> mixed_payment_rows(const json& payload, std::string_view anonymous_base) {
  const auto lines = row_payment_lines(payload);
  const Int128 discount = json_amount_cents(member(payload, "discount"));
  std::string base = json_value_text(member(payload, "id"))
                         .value_or(json_value_text(member(payload, "client_uuid")).value_or(std::string(anonymous_base)));
  std::vector<json> rows;
  rows.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    json row = json::object();
    copy_keys(payload,
              {"client", "client_name", "sale", "payment_date", "transaction_type", "notes", "shift", "created_at"}, row);
    // Set before the line is copied, so a line can still name its own type.
    if (!row.contains("transaction_type")) row["transaction_type"] = "receipt";
    row["group_id"] = group_id_of(payload);
    copy_entries(lines[i], row);
    // The place makes the ids distinct and repeatable: a base of "m1" with two lines gives "m1-0"
    // and "m1-1".
    set_ids(row, base + "-" + std::to_string(i));
    // With three lines and a discount of 500 cents, the row at place 2 alone receives it, unless
    // that line brought its own.
    if (i + 1 == lines.size() && discount > 0 && !row.contains("discount")) {
      row["discount"] = core::decimal_to_string(discount, 2);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<json> mixed_supplier_payment_rows(const json& payload, std::string_view anonymous_base) {
  const json* lines = member(payload, "lines");
  if (lines == nullptr || !lines->is_array()) return {};
  const Int128 discount = json_amount_cents(member(payload, "discount"));
  std::string base = row_text(payload, "id");
  if (base.empty()) base = anonymous_base;
  std::vector<json> rows;
  rows.reserve(lines->size());
  for (std::size_t i = 0; i < lines->size(); ++i) {
    json row = json::object();
    copy_keys(payload, {"supplier", "purchase", "payment_date", "notes", "shift", "created_at", "supplier_name"}, row);
    row["group_id"] = group_id_of(payload);
    // A line that isn't an object adds no fields but still yields a row, so the places in the ids
    // match those in the payload.
    if ((*lines)[i].is_object()) copy_entries((*lines)[i], row);
    set_ids(row, base + "-" + std::to_string(i));
    if (i + 1 == lines->size() && discount > 0) row["discount"] = core::decimal_to_string(discount, 2);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace kesto::offline::projections
