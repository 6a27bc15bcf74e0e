#include "kesto/offline/sync/outbox_routing.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <span>

#include "kesto/core/str_cat.hpp"
#include "kesto/core/text.hpp"
#include "kesto/offline/sync/transport.hpp"

namespace kesto::offline::sync {
namespace {

using core::str_cat;
using core::trim_unicode_white_space;

enum class Amounts { none, sale, ret, purchase, payment, amount_base, amount_only, fund_transfer, price, product, opening, counted };

struct JobRoute {
  std::string_view type;
  std::string_view path;
  Amounts amounts;
};

constexpr std::array<JobRoute, 60> job_routes{{
    {"sale", "/sales/", Amounts::sale},
    {"sale_edit", "/sales/{id}/edit_sale/", Amounts::sale},
    {"sale_cancel", "/sales/{id}/cancel/", Amounts::none},
    {"sale_note_edit", "/sales/{id}/update_note/", Amounts::none},
    {"sale_return", "/sales/returns/", Amounts::ret},
    {"sale_return_edit", "/sales/returns/{id}/", Amounts::ret},
    {"sale_return_cancel", "/sales/returns/{id}/cancel/", Amounts::none},
    {"payment", "/payments/", Amounts::payment},
    {"payment_edit", "/payments/{id}/", Amounts::payment},
    {"payment_cancel", "/payments/{id}/cancel/", Amounts::none},
    {"payment_note_edit", "/payments/{id}/update_note/", Amounts::none},
    {"payment_mixed", "/payments/mixed/", Amounts::none},
    {"supplier_payment", "/payments/supplier-payments/", Amounts::payment},
    {"supplier_payment_edit", "/payments/supplier-payments/{id}/", Amounts::payment},
    {"supplier_payment_cancel", "/payments/supplier-payments/{id}/cancel/", Amounts::none},
    {"supplier_payment_mixed", "/payments/supplier-payments/mixed/", Amounts::none},
    {"expense", "/expenses/", Amounts::amount_base},
    {"expense_edit", "/expenses/{id}/", Amounts::amount_base},
    {"expense_cancel", "/expenses/{id}/cancel/", Amounts::none},
    {"expense_category", "/expenses/categories/", Amounts::none},
    {"expense_category_edit", "/expenses/categories/{id}/", Amounts::none},
    {"client", "/clients/", Amounts::none},
    {"client_edit", "/clients/{id}/", Amounts::none},
    {"client_price_set", "/clients/{id}/prices/set/", Amounts::price},
    {"client_price_delete", "/clients/{id}/prices/delete/", Amounts::none},
    {"supplier", "/suppliers/", Amounts::none},
    {"supplier_edit", "/suppliers/{id}/", Amounts::none},
    {"product", "/products/", Amounts::product},
    {"product_edit", "/products/{id}/", Amounts::product},
    {"product_category", "/products/categories/", Amounts::none},
    {"product_category_edit", "/products/categories/{id}/", Amounts::none},
    {"fund", "/funds/", Amounts::none},
    {"fund_edit", "/funds/{id}/", Amounts::none},
    {"fund_transfer", "/funds/transfers/", Amounts::fund_transfer},
    {"fund_transfer_cancel", "/funds/transfers/{id}/cancel/", Amounts::none},
    {"fund_deposit", "/funds/deposits/", Amounts::amount_only},
    {"fund_deposit_cancel", "/funds/deposits/{id}/cancel/", Amounts::none},
    {"purchase", "/purchases/", Amounts::purchase},
    {"purchase_edit", "/purchases/{id}/", Amounts::purchase},
    {"purchase_cancel", "/purchases/{id}/cancel/", Amounts::none},
    {"purchase_return", "/purchases/returns/", Amounts::ret},
    {"purchase_return_edit", "/purchases/returns/{id}/", Amounts::ret},
    {"purchase_return_cancel", "/purchases/returns/{id}/cancel/", Amounts::none},
    {"stock_movement", "/inventory/movements/", Amounts::none},
    {"stock_transfer", "/inventory/transfers/", Amounts::none},
    {"stock_transfer_cancel", "/inventory/transfers/{id}/cancel/", Amounts::none},
    {"shift_open", "/shifts/", Amounts::opening},
    {"shift_close", "/shifts/{}/close/", Amounts::counted},
    {"cash_movement", "/shifts/{}/cash-movements/", Amounts::amount_only},
    {"stocktake", "/inventory/stocktakes/", Amounts::none},
    {"journal_entry", "/accounting/entries/", Amounts::none},
    {"cheque", "/cheques/", Amounts::amount_base},
    {"cheque_edit", "/cheques/{id}/", Amounts::amount_base},
    {"cheque_clear", "/cheques/{id}/clear/", Amounts::none},
    {"cheque_bounce", "/cheques/{id}/bounce/", Amounts::none},
    {"cheque_endorse", "/cheques/{id}/endorse/", Amounts::none},
    {"note_create", "/notes/", Amounts::none},
    {"note_delete", "/notes/{id}/remove/", Amounts::none},
    {"attendance_check_in", "/hr/attendance/check_in/", Amounts::none},
    {"attendance_check_out", "/hr/attendance/check_out/", Amounts::none},
}};

constexpr std::string_view edit_types[] = {
    "sale_edit",          "sale_note_edit",        "sale_return_edit", "payment_edit",      "payment_note_edit",
    "supplier_payment_edit", "expense_edit",       "expense_category_edit", "client_edit",  "supplier_edit",
    "product_edit",       "product_category_edit", "fund_edit",        "purchase_edit",     "purchase_return_edit",
    "cheque_edit"};

constexpr std::string_view cancel_types[] = {
    "sale_cancel",    "sale_return_cancel",  "payment_cancel",  "supplier_payment_cancel", "expense_cancel",
    "fund_transfer_cancel", "fund_deposit_cancel", "purchase_cancel", "purchase_return_cancel",
    "stock_transfer_cancel", "note_delete"};

const JobRoute* find_route(std::string_view type) {
  const auto it = std::ranges::find(job_routes, type, &JobRoute::type);
  return it == job_routes.end() ? nullptr : &*it;
}

std::optional<std::string> optional_text(const nlohmann::json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool replace_at(nlohmann::json& value, std::string_view local_id, std::string_view server_id, int depth) {
  if (depth > 6) return false;
  if (value.is_string()) {
    if (value.get_ref<const std::string&>() != local_id) return false;
    value = std::string(server_id);
    return true;
  }
  if (value.is_number()) {
    if (value.dump() != local_id) return false;
    value = std::string(server_id);
    return true;
  }
  bool changed = false;
  if (value.is_array()) {
    for (auto& element : value) changed = replace_at(element, local_id, server_id, depth + 1) || changed;
  } else if (value.is_object()) {
    for (auto& [key, member] : value.items()) {
      if (depth == 0 && (key == "id" || key == "client_uuid")) continue;
      changed = replace_at(member, local_id, server_id, depth + 1) || changed;
    }
  }
  return changed;
}

// The server id an alias gives `id`; an empty or blank one is no alias
// (it would make an empty path segment or an empty reference).
const std::string* alias_of(const AliasMap& aliases, const std::string& id) {
  const auto it = aliases.find(id);
  if (it == aliases.end() || trim_unicode_white_space(it->second).empty()) return nullptr;
  return &it->second;
}

// One walk of the payload, each text or number looked up in the alias
// map (local ids of the web application's own forms only).
bool replace_aliases_at(nlohmann::json& value, const AliasMap& aliases, int depth) {
  if (depth > 6) return false;
  if (value.is_string() || value.is_number()) {
    const std::string id = value.is_string() ? value.get<std::string>() : value.dump();
    const auto* server = alias_of(aliases, id);
    if (server == nullptr || *server == id || !is_local_id_form(id)) return false;
    value = *server;
    return true;
  }
  bool changed = false;
  if (value.is_array()) {
    for (auto& element : value) changed = replace_aliases_at(element, aliases, depth + 1) || changed;
  } else if (value.is_object()) {
    for (auto& [key, member] : value.items()) {
      if (depth == 0 && (key == "id" || key == "client_uuid")) continue;
      changed = replace_aliases_at(member, aliases, depth + 1) || changed;
    }
  }
  return changed;
}

bool fits_digits(std::string_view digits) { return std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }); }

// Digits and an optional point; at least one digit.
bool split_plain(std::string_view text, std::string& integer, std::string& fraction) {
  const auto point = text.find('.');
  integer = std::string(text.substr(0, point));
  fraction = point == std::string_view::npos ? std::string() : std::string(text.substr(point + 1));
  if (integer.empty() && fraction.empty()) return false;
  return fits_digits(integer) && fits_digits(fraction);
}

void amounts_at(nlohmann::json& object, std::initializer_list<std::string_view> names, int decimals, bool& changed) {
  for (const auto name : names) changed = normalize_money_field(object, name, decimals) || changed;
}

void each_object(nlohmann::json& object, const char* list, const std::function<void(nlohmann::json&)>& apply) {
  const auto it = object.find(list);
  if (it == object.end() || !it->is_array()) return;
  for (auto& element : *it) {
    if (element.is_object()) apply(element);
  }
}

std::optional<core::Int128> items_total(const nlohmann::json& object, int c, std::size_t& count) {
  const auto items = object.find("items");
  if (items == object.end() || !items->is_array() || items->empty()) return std::nullopt;
  core::Int128 sum = 0;
  for (const auto& item : *items) {
    if (!item.is_object()) return std::nullopt;
    const auto price = read_scaled_field(item, "total_price", c);
    if (!price || __builtin_add_overflow(sum, *price, &sum)) return std::nullopt;
  }
  count = items->size();
  return sum;
}

core::Int128 abs128(core::Int128 v) { return v < 0 ? -v : v; }

void apply_amounts(nlohmann::json& copy, Amounts rule, int s) {
  const int c = currency_decimals(optional_text(copy, "currency_code"), s);
  const auto other = [&](const nlohmann::json& object, const char* code, int fallback) {
    return currency_decimals(optional_text(object, code), fallback);
  };
  bool changed = false;
  switch (rule) {
    case Amounts::none:
      return;
    case Amounts::sale: {
      amounts_at(copy, {"amount", "discount", "rounding", "paid_amount"}, c, changed);
      amounts_at(copy, {"base_amount"}, s, changed);
      each_object(copy, "items", [&](nlohmann::json& item) { amounts_at(item, {"price", "total_price", "list_price"}, c, changed); });
      each_object(copy, "payments", [&](nlohmann::json& payment) {
        amounts_at(payment, {"amount", "return_amount"}, c, changed);
        amounts_at(payment, {"foreign_amount"}, other(payment, "payment_currency", c), changed);
        amounts_at(payment, {"foreign_return_amount"}, other(payment, "return_currency", c), changed);
        amounts_at(payment, {"base_amount"}, s, changed);
      });
      if (!changed) return;
      const auto amount = read_scaled_field(copy, "amount", c);
      std::size_t n = 0;
      const auto sum = items_total(copy, c, n);
      if (!amount || !sum) return;
      const auto discount = read_scaled_field(copy, "discount", c).value_or(0);
      const auto rounding = read_scaled_field(copy, "rounding", c).value_or(0);
      core::Int128 expected = 0;
      core::Int128 diff = 0;
      core::Int128 fixed = 0;
      if (__builtin_sub_overflow(*sum, discount, &expected) || __builtin_add_overflow(expected, rounding, &expected) ||
          __builtin_sub_overflow(*amount, expected, &diff) || __builtin_add_overflow(rounding, diff, &fixed)) {
        return;
      }
      if (diff != 0 && abs128(diff) <= static_cast<core::Int128>((n + 4) / 2)) copy["rounding"] = format_scaled_amount(fixed, c);
      return;
    }
    case Amounts::ret: {
      amounts_at(copy, {"total_amount"}, c, changed);
      amounts_at(copy, {"base_amount"}, s, changed);
      each_object(copy, "items", [&](nlohmann::json& item) { amounts_at(item, {"price", "discount", "total_price"}, c, changed); });
      if (!changed) return;
      const auto total = read_scaled_field(copy, "total_amount", c);
      std::size_t n = 0;
      const auto sum = items_total(copy, c, n);
      if (!total || !sum) return;
      core::Int128 diff = 0;
      if (__builtin_sub_overflow(*total, *sum, &diff)) return;
      if (diff != 0 && abs128(diff) <= static_cast<core::Int128>((n + 3) / 2)) copy["total_amount"] = format_scaled_amount(*sum, c);
      return;
    }
    case Amounts::purchase:
      amounts_at(copy, {"amount", "discount_amount", "paid_cash", "paid_bank"}, c, changed);
      amounts_at(copy, {"base_amount"}, s, changed);
      each_object(copy, "items", [&](nlohmann::json& item) {
        amounts_at(item, {"price", "discount", "total_price"}, c, changed);
        amounts_at(item, {"unit_sale_price"}, s, changed);
      });
      return;
    case Amounts::payment:
      amounts_at(copy, {"amount", "discount"}, c, changed);
      amounts_at(copy, {"base_amount"}, s, changed);
      amounts_at(copy, {"settled_amount"}, other(copy, "settled_currency", c), changed);
      return;
    case Amounts::amount_base:
      amounts_at(copy, {"amount"}, c, changed);
      amounts_at(copy, {"base_amount"}, s, changed);
      return;
    case Amounts::amount_only:
      amounts_at(copy, {"amount"}, c, changed);
      return;
    case Amounts::fund_transfer:
      amounts_at(copy, {"amount"}, c, changed);
      amounts_at(copy, {"dest_amount"}, other(copy, "dest_currency_code", s), changed);
      return;
    case Amounts::price:
      amounts_at(copy, {"price"}, c, changed);
      return;
    case Amounts::product:
      amounts_at(copy, {"purchase_price"}, s, changed);
      amounts_at(copy, {"sale_price"}, other(copy, "price_currency", s), changed);
      return;
    case Amounts::opening:
      amounts_at(copy, {"opening_float"}, s, changed);
      return;
    case Amounts::counted:
      amounts_at(copy, {"counted_cash"}, s, changed);
      return;
  }
}

// The id put into a path: "." and ".." would name another path, and an
// empty one would leave an empty segment.
std::optional<std::string> path_segment(const std::optional<std::string>& id) {
  if (!id || id->empty() || *id == "." || *id == "..") return std::nullopt;
  return percent_encode(*id);
}

std::string aliased(std::string id, const AliasMap& aliases) {
  const auto* server = alias_of(aliases, id);
  return server == nullptr ? std::move(id) : *server;
}

void copy_member(nlohmann::json& body, const nlohmann::json& from, const char* name) {
  if (const auto it = from.find(name); it != from.end()) body[name] = *it;
}

std::optional<RoutedRequest> shift_route(const OutboxJob& job, std::string_view type, nlohmann::json copy,
                                         const AliasMap& aliases) {
  RoutedRequest route;
  route.method = "POST";
  if (type == "shift_open") {
    if (!copy.is_object()) copy = nlohmann::json::object();
    copy["recorded_on_device"] = true;
    route.path = "/shifts/";
    route.payload = std::move(copy);
    return route;
  }
  auto shift = outbox_shift_id(job);
  if (!shift || !copy.is_object()) return std::nullopt;
  const auto segment = path_segment(aliased(std::move(*shift), aliases));
  if (!segment) return std::nullopt;
  nlohmann::json body = nlohmann::json::object();
  if (type == "shift_close") {
    route.path = str_cat("/shifts/", *segment, "/close/");
    copy_member(body, copy, "counted_cash");
    body["close_note"] = copy.contains("close_note") ? copy["close_note"] : nlohmann::json("");
    body["held_ack"] = copy.contains("held_ack") ? copy["held_ack"] : nlohmann::json(true);
    body["recorded_on_device"] = true;
    if (copy.contains("close_client_uuid")) body["client_uuid"] = copy["close_client_uuid"];
    else copy_member(body, copy, "client_uuid");
    copy_member(body, copy, "closed_at");
  } else {
    route.path = str_cat("/shifts/", *segment, "/cash-movements/");
    copy_member(body, copy, "movement_type");
    copy_member(body, copy, "amount");
    body["note"] = copy.contains("note") ? copy["note"] : nlohmann::json("");
    copy_member(body, copy, "client_uuid");
    copy_member(body, copy, "created_at");
  }
  route.payload = std::move(body);
  return route;
}

std::string route_method(const OutboxJob& job, std::string_view type) {
  if (job.http_method) {
    std::string method(trim_unicode_white_space(*job.http_method));
    for (auto& c : method) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (method == "POST" || method == "PATCH" || method == "PUT") return method;
  }
  if (is_edit_job_type(type) && type != "sale_edit" && type != "sale_note_edit" && type != "payment_note_edit") return "PATCH";
  return "POST";
}

}  // namespace

bool is_edit_job_type(std::string_view type) { return std::ranges::find(edit_types, type) != std::end(edit_types); }

std::optional<std::string> outbox_shift_id(const OutboxJob& job) {
  if (!job.payload.is_object()) return std::nullopt;
  static constexpr const char* open_names[] = {"id"};
  static constexpr const char* other_names[] = {"shift_id", "shift"};
  const std::span<const char* const> names = job.type == "shift_open" ? std::span<const char* const>(open_names) : std::span<const char* const>(other_names);
  for (const char* name : names) {
    const auto it = job.payload.find(name);
    if (it != job.payload.end()) return json_id_text(*it);
  }
  return std::nullopt;
}

bool replace_local_id(nlohmann::json& value, std::string_view local_id, std::string_view server_id) {
  if (local_id.empty() || server_id.empty() || local_id == server_id) return false;
  return replace_at(value, local_id, server_id, 0);
}

int currency_decimals(const std::optional<std::string>& code, int fallback) {
  const auto trimmed = code ? trim_unicode_white_space(*code) : std::string_view();
  if (trimmed.empty()) return fallback >= 0 && fallback <= 3 ? fallback : 2;
  std::string upper(trimmed);
  for (auto& ch : upper) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  for (const auto three : {"JOD", "KWD", "OMR", "BHD", "TND", "LYD"}) {
    if (upper == three) return 3;
  }
  for (const auto none : {"YER", "IQD", "LBP", "SYP", "DJF", "KMF"}) {
    if (upper == none) return 0;
  }
  return 2;
}

std::optional<NormalizedDecimal> normalize_decimal_value(const nlohmann::json& value, int decimals) {
  std::string raw;
  if (value.is_number()) raw = value.dump();
  else if (value.is_string()) raw = value.get<std::string>();
  else return std::nullopt;
  std::string_view text = trim_unicode_white_space(raw);
  if (text.empty()) return std::nullopt;

  bool negative = false;
  std::string integer;
  std::string fraction;
  bool changed = false;
  const auto e = text.find_first_of("eE");
  auto sign_of = [&](std::string_view& part) {
    if (!part.empty() && (part.front() == '+' || part.front() == '-')) {
      negative = part.front() == '-';
      part.remove_prefix(1);
    }
  };
  if (e != std::string_view::npos) {
    auto mantissa = text.substr(0, e);
    auto exponent_text = text.substr(e + 1);
    bool exponent_negative = false;
    if (!exponent_text.empty() && (exponent_text.front() == '+' || exponent_text.front() == '-')) {
      exponent_negative = exponent_text.front() == '-';
      exponent_text.remove_prefix(1);
    }
    if (exponent_text.empty() || !fits_digits(exponent_text)) return std::nullopt;
    const auto significant = exponent_text.find_first_not_of('0');
    if (significant != std::string_view::npos && exponent_text.size() - significant > 2) return std::nullopt;
    const int exponent_abs = significant == std::string_view::npos ? 0 : std::atoi(std::string(exponent_text.substr(significant)).c_str());
    if (exponent_abs > 30) return std::nullopt;
    const int exponent = exponent_negative ? -exponent_abs : exponent_abs;
    sign_of(mantissa);
    if (!split_plain(mantissa, integer, fraction)) return std::nullopt;
    std::string digits = integer + fraction;
    int point = static_cast<int>(integer.size()) + exponent;
    if (point < 0) {
      digits.insert(0, static_cast<std::size_t>(-point), '0');
      point = 0;
    } else if (point > static_cast<int>(digits.size())) {
      digits.append(static_cast<std::size_t>(point) - digits.size(), '0');
    }
    integer = digits.substr(0, static_cast<std::size_t>(point));
    fraction = digits.substr(static_cast<std::size_t>(point));
    changed = true;
  } else {
    sign_of(text);
    if (!split_plain(text, integer, fraction)) return std::nullopt;
    const bool beyond_zero = fraction.size() > static_cast<std::size_t>(decimals) &&
                             fraction.find_first_not_of('0', static_cast<std::size_t>(decimals)) != std::string::npos;
    changed = fraction.size() > 3 || beyond_zero;
  }
  const auto lead = integer.find_first_not_of('0');
  integer = lead == std::string::npos ? "0" : integer.substr(lead);

  std::string kept = fraction.substr(0, std::min<std::size_t>(fraction.size(), static_cast<std::size_t>(decimals)));
  kept.append(static_cast<std::size_t>(decimals) - kept.size(), '0');
  core::Int128 scaled = 0;
  for (const char c : integer + kept) {
    if (__builtin_mul_overflow(scaled, 10, &scaled) || __builtin_add_overflow(scaled, c - '0', &scaled)) return std::nullopt;
  }
  if (fraction.size() > static_cast<std::size_t>(decimals) && fraction[static_cast<std::size_t>(decimals)] >= '5') {
    if (__builtin_add_overflow(scaled, 1, &scaled)) return std::nullopt;
  }
  if (negative) scaled = -scaled;
  NormalizedDecimal result;
  result.scaled = scaled;
  result.text = format_scaled_amount(scaled, decimals);
  result.changed = changed;
  return result;
}

std::string format_scaled_amount(core::Int128 scaled, int decimals) {
  return core::decimal_to_string(scaled, static_cast<unsigned>(decimals));
}

bool normalize_money_field(nlohmann::json& object, std::string_view name, int decimals) {
  const auto it = object.find(name);
  if (it == object.end()) return false;
  const auto normalized = normalize_decimal_value(*it, decimals);
  if (!normalized || !normalized->changed) return false;
  *it = normalized->text;
  return true;
}

std::optional<core::Int128> read_scaled_field(const nlohmann::json& object, std::string_view name, int decimals) {
  const auto it = object.find(name);
  if (it == object.end()) return std::nullopt;
  const auto normalized = normalize_decimal_value(*it, decimals);
  if (!normalized) return std::nullopt;
  return normalized->scaled;
}

std::optional<RoutedRequest> route_outbox_job(const OutboxJob& job, std::string_view api_base_url,
                                              const AliasMap& aliases, std::optional<std::uint8_t> shop_decimals) {
  std::string_view base = api_base_url;
  while (base.ends_with('/')) base.remove_suffix(1);

  nlohmann::json copy = job.payload;
  if (!aliases.empty()) replace_aliases_at(copy, aliases, 0);
  const std::string_view type = job.type == "inventory_transfer" ? std::string_view("stock_transfer") : job.type;
  const JobRoute* known = find_route(type);
  if (known == nullptr) return std::nullopt;
  const int s = shop_decimals && *shop_decimals <= 3 ? *shop_decimals : 2;
  if (copy.is_object()) apply_amounts(copy, known->amounts, s);

  std::string mutation_id = job_client_uuid(job);
  if (mutation_id.empty() && copy.is_object()) {
    const auto edit = optional_text(copy, "edit_client_uuid");
    if (edit && !edit->empty()) mutation_id = *edit;
  }
  if (mutation_id.empty()) mutation_id = std::to_string(job.id);
  std::optional<std::string> stamp = job.expected_updated_at;
  if (!stamp && copy.is_object()) {
    if (const auto text = optional_text(copy, "expected_updated_at")) {
      const auto trimmed = trim_unicode_white_space(*text);
      if (!trimmed.empty()) stamp = std::string(trimmed);
    }
  }

  std::optional<RoutedRequest> route;
  if (type == "shift_open" || type == "shift_close" || type == "cash_movement") {
    route = shift_route(job, type, std::move(copy), aliases);
    if (!route) return std::nullopt;
  } else {
    route.emplace();
    std::string path(known->path);
    if (const auto at = path.find("{id}"); at != std::string::npos) {
      std::optional<std::string> id = job.entity_id;
      if (!id && copy.is_object()) {
        auto it = copy.find("entity_id");
        if (it == copy.end()) it = copy.find("id");
        if (it != copy.end()) id = json_id_text(*it);
      }
      if (id) id = aliased(std::move(*id), aliases);
      const auto segment = path_segment(id);
      if (!segment) return std::nullopt;
      path.replace(at, 4, *segment);
    }
    route->path = std::move(path);
    route->method = route_method(job, type);
    if (copy.is_object()) {
      if (type == "sale_edit") {
        copy.erase("local_replacement_id");
        if (!copy.contains("edit_client_uuid")) copy["edit_client_uuid"] = mutation_id;
      } else if (is_edit_job_type(type) || std::ranges::find(cancel_types, type) != std::end(cancel_types)) {
        copy.erase("entity_id");
      }
    }
    route->payload = std::move(copy);
  }
  route->url = str_cat(base, route->path);
  route->mutation_id = std::move(mutation_id);
  route->expected_updated_at = std::move(stamp);
  return route;
}

}  // namespace kesto::offline::sync
