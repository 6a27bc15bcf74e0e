#pragma once
// How one sale or purchase is paid: cash, bank (card and bank transfer count
// as bank) and credit, from its payment lines or its payment type, and which
// of a sale's notes is worth showing.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kesto/offline/projections/row_readers.hpp"

namespace kesto::offline::projections {

// Hundredths; the parts need not add up to the total.
struct PaymentSplit {
  Int128 total = 0;
  Int128 cash = 0;
  Int128 bank = 0;
  Int128 credit = 0;
};

// One payment line of a sale as the splits read it.
struct SalePaymentLine {
  Int128 amount = 0;   // hundredths
  std::string method;  // its payment_method when that is a text, else ""
};

// The lines of a sale as the splits read them ("payments", "lines" or
// "payments_json").
std::vector<SalePaymentLine> sale_payment_lines(const nlohmann::json& sale);
SalePaymentLine sale_payment_line(const nlohmann::json& line);

// By its lines when it has any, else by its payment type.
PaymentSplit split_sale_payment(const nlohmann::json& sale, const std::vector<SalePaymentLine>& lines);
PaymentSplit split_sale_payment(const nlohmann::json& sale);
PaymentSplit split_purchase_payment(const nlohmann::json& purchase);

// The part of a sale left on account (negative credit lines lower it).
Int128 sale_credit_part(const nlohmann::json& sale, const std::vector<SalePaymentLine>& lines);
Int128 sale_credit_part(const nlohmann::json& sale);

// The trimmed note, without a trailing exchange marker, unless it is empty
// or one of the texts the tills write themselves.
std::optional<std::string> user_note_or_none(std::string_view note);

}  // namespace kesto::offline::projections
