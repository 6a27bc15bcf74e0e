#include "kesto/offline/projections/payment_splits.hpp"

#include "kesto/core/text.hpp"
#include "saturating.hpp"

namespace kesto::offline::projections {
namespace {

using detail::saturating_add;
using detail::saturating_sub;
using nlohmann::json;

std::string_view text_or_empty(const json* value) {
  return value != nullptr && value->is_string() ? std::string_view(value->get_ref<const std::string&>())
                                                : std::string_view();
}

bool is_bank_word(std::string_view word) { return word == "bank" || word == "card" || word == "bank_transfer"; }

}  // namespace

SalePaymentLine sale_payment_line(const json& line) {
  return {json_amount_cents(member(line, "amount")), std::string(text_or_empty(member(line, "payment_method")))};
}

std::vector<SalePaymentLine> sale_payment_lines(const json& sale) {
  std::vector<SalePaymentLine> lines;
  for (const auto& line : row_payment_lines(sale)) lines.push_back(sale_payment_line(line));
  return lines;
}

PaymentSplit split_sale_payment(const json& sale, const std::vector<SalePaymentLine>& lines) {
  PaymentSplit split;
  split.total = json_amount_cents(member(sale, "amount"));
  if (!lines.empty()) {
    for (const auto& line : lines) {
      if (line.amount <= 0) continue;
      if (line.method == "cash") {
        split.cash = saturating_add(split.cash, line.amount);
      } else if (is_bank_word(line.method)) {
        split.bank = saturating_add(split.bank, line.amount);
      } else if (line.method == "credit") {
        split.credit = saturating_add(split.credit, line.amount);
      }
    }
    return split;
  }
  const std::string_view type = text_or_empty(member(sale, "payment_type"));
  if (type == "cash") {
    split.cash = split.total;
  } else if (is_bank_word(type)) {
    split.bank = split.total;
  } else if (type == "credit") {
    split.credit = split.total;
  }
  return split;
}

PaymentSplit split_sale_payment(const json& sale) { return split_sale_payment(sale, sale_payment_lines(sale)); }

PaymentSplit split_purchase_payment(const json& purchase) {
  PaymentSplit split;
  split.total = json_amount_cents(member(purchase, "amount"));
  const std::string_view type = text_or_empty(member(purchase, "payment_type"));
  if (type == "cash") {
    split.cash = split.total;
    return split;
  }
  if (type == "bank") {
    split.bank = split.total;
    return split;
  }
  split.cash = json_amount_cents(member(purchase, "paid_cash"));
  split.bank = json_amount_cents(member(purchase, "paid_bank"));
  const Int128 rest = saturating_sub(saturating_sub(split.total, split.cash), split.bank);
  split.credit = rest > 0 ? rest : 0;
  return split;
}

Int128 sale_credit_part(const json& sale, const std::vector<SalePaymentLine>& lines) {
  if (!lines.empty()) {
    Int128 credit = 0;
    for (const auto& line : lines) {
      if (line.method == "credit") credit = saturating_add(credit, line.amount);
    }
    return credit;
  }
  if (text_or_empty(member(sale, "payment_type")) == "credit") return json_amount_cents(member(sale, "amount"));
  return 0;
}

Int128 sale_credit_part(const json& sale) { return sale_credit_part(sale, sale_payment_lines(sale)); }

std::optional<std::string> user_note_or_none(std::string_view note) {
  static constexpr std::string_view marker = " — استبدال لمرتجع";
  std::string_view text = core::trim_unicode_white_space(note);
  if (text.empty()) return std::nullopt;
  if (const auto at = text.find(marker); at != std::string_view::npos) {
    text = core::trim_unicode_white_space(text.substr(0, at));
  }
  if (text.empty() || text == "فاتورة بيع عبر الموبايل" || text.starts_with("استبدال لمرتجع")) return std::nullopt;
  return std::string(text);
}

}  // namespace kesto::offline::projections
