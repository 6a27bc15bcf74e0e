#pragma once
// Shops made for the statement and dashboard benchmarks, each from a seed:
// - a fund shop: N movements of fund 1 over a year (cash sales, client
//   receipts, expenses and deposits, and a given share of mixed sales whose
//   cash line goes to fund 1 and the rest on account), the fund's stored
//   balance their sum, so that its statement opens at zero;
// - a party shop: N documents of client 1 (sales, 30% of them with an item
//   line, receipts and returns) and N of supplier 1 (purchases, payments
//   and returns), each stored balance the sum of its documents' effects;
// - a dashboard shop: a year of sales with payment lines and items,
//   purchases, expenses and payments around them, clients, suppliers,
//   funds, a given number of products and of pending sales in the outbox.
// Every movement has its own instant, so a date order is a total order.

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kesto/core/decimal.hpp"
#include "kesto/core/str_cat.hpp"
#include "kesto/offline/db/layout.hpp"
#include "kesto/offline/db/sqlite.hpp"
#include "kesto/offline/db/values.hpp"
#include "kesto/offline/projections/dates.hpp"

namespace kesto::bench {

namespace db = offline::db;
using nlohmann::json;

// Inserts rows with one prepared statement per table and column list.
class RowWriter {
 public:
  explicit RowWriter(db::Connection& conn) : conn_(conn) {}

  void insert(const std::string& table, const json& row) {
    std::string columns;
    std::string marks;
    json values = json::array();
    for (const auto& [key, value] : row.items()) {
      columns += core::str_cat(values.empty() ? "" : ", ", '"', key, '"');
      marks += core::str_cat(values.empty() ? "" : ", ", '?', values.size() + 1);
      values.push_back(value);
    }
    const std::string sql = core::str_cat("INSERT INTO \"", table, "\" (", columns, ") VALUES (", marks, ")");
    auto found = statements_.find(sql);
    if (found == statements_.end()) {
      auto stmt = conn_.prepare(sql);
      if (!stmt) throw std::runtime_error(stmt.error().message);
      found = statements_.emplace(sql, std::move(*stmt)).first;
    }
    found->second.reset();
    if (auto bound = db::bind_json_params(found->second, values); !bound) throw std::runtime_error(bound.error().message);
    if (auto done = found->second.run(); !done) throw std::runtime_error(done.error().message);
  }

 private:
  db::Connection& conn_;
  std::map<std::string, db::Statement> statements_;
};

class ShopWriter {
 public:
  explicit ShopWriter(const std::filesystem::path& file, std::uint64_t seed) : random_(seed) {
    std::filesystem::remove(file);
    auto conn = db::Connection::open(file, db::Connection::Mode::read_write_create, std::chrono::milliseconds(5000));
    if (!conn) throw std::runtime_error(conn.error().message);
    conn_.emplace(std::move(*conn));
    run("PRAGMA journal_mode=WAL");
    for (const auto& table : db::layout::local_layout().mirror_tables) {
      for (const auto& statement : db::layout::mirror_table_statements(table)) run(statement);
    }
    if (auto done = db::layout::ensure_local_table(*conn_, "offline_queue"); !done) {
      throw std::runtime_error(done.error().message);
    }
    run("BEGIN");
    writer_.emplace(*conn_);
  }
  ~ShopWriter() {
    writer_.reset();
    if (conn_) (void)conn_->execute("COMMIT");
  }

  void insert(const std::string& table, const json& row) { writer_->insert(table, row); }
  void run(const std::string& sql) {
    if (auto done = conn_->execute(sql); !done) throw std::runtime_error(done.error().message);
  }

  std::int64_t cents(std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random_);
  }
  bool chance(double p) { return std::bernoulli_distribution(p)(random_); }
  // The instant of movement i of n, spread over 2024.
  static std::string instant(std::size_t i, std::size_t n) {
    constexpr std::int64_t kYearStart = 1704067200000;  // 2024-01-01T00:00:00Z
    constexpr std::int64_t kYear = 366LL * 86400000;
    return offline::projections::utc_iso_of_millis(kYearStart + static_cast<std::int64_t>(i) * kYear /
                                                                    static_cast<std::int64_t>(n + 1));
  }
  static std::string money(std::int64_t cents) { return core::decimal_to_string(cents, 2); }

 private:
  std::mt19937_64 random_;
  std::optional<db::Connection> conn_;
  std::optional<RowWriter> writer_;
};

// N movements of fund 1, `mixed_percent` of them mixed sales.
inline void write_fund_shop(const std::filesystem::path& file, std::size_t movements, int mixed_percent) {
  ShopWriter shop(file, 101);
  std::int64_t balance = 0;
  for (std::size_t i = 0; i < movements; ++i) {
    const std::string id = core::str_cat("m", i);
    const std::string at = ShopWriter::instant(i, movements);
    const std::int64_t amount = shop.cents(100, 500000);
    if (shop.cents(0, 99) < mixed_percent) {
      const std::int64_t cash = shop.cents(1, amount);
      shop.insert("sales", {{"id", id}, {"amount", ShopWriter::money(amount)}, {"payment_type", "mixed"}, {"client", "1"},
                            {"sale_date", at}});
      shop.insert("sale_payments", {{"id", id + "-cash"}, {"sale", id}, {"payment_method", "cash"},
                                    {"amount", ShopWriter::money(cash)}, {"fund", "1"}});
      shop.insert("sale_payments", {{"id", id + "-credit"}, {"sale", id}, {"payment_method", "credit"},
                                    {"amount", ShopWriter::money(amount - cash)}});
      balance += cash;
      continue;
    }
    switch (i % 4) {
      case 0:
        shop.insert("sales", {{"id", id}, {"amount", ShopWriter::money(amount)}, {"payment_type", "cash"}, {"fund", 1},
                              {"sale_date", at}});
        balance += amount;
        break;
      case 1:
        shop.insert("client_payments", {{"id", id}, {"amount", ShopWriter::money(amount)}, {"payment_method", "cash"},
                                        {"fund", "1"}, {"client", "1"}, {"payment_date", at}});
        balance += amount;
        break;
      case 2:
        shop.insert("expenses", {{"id", id}, {"amount", ShopWriter::money(amount)}, {"fund", 1}, {"created_at", at}});
        balance -= amount;
        break;
      default:
        shop.insert("fund_deposits", {{"id", id}, {"amount", ShopWriter::money(amount)}, {"fund", "1"}, {"created_at", at}});
        balance += amount;
        break;
    }
  }
  shop.insert("funds", {{"id", "1"}, {"fund_name", "الصندوق الرئيسي"}, {"fund_type", "cash"},
                        {"balance", ShopWriter::money(balance)}, {"is_active", 1}});
}

// N documents of client 1 and N of supplier 1.
inline void write_party_shop(const std::filesystem::path& file, std::size_t documents) {
  ShopWriter shop(file, 202);
  std::int64_t client = 0;
  std::int64_t supplier = 0;
  for (std::size_t i = 0; i < documents; ++i) {
    const std::string id = core::str_cat("d", i);
    const std::string at = ShopWriter::instant(i, documents);
    const std::int64_t amount = shop.cents(100, 500000);
    switch (i % 10) {
      case 0: case 1: case 2: case 3: case 4: case 5: {
        const bool credit = i % 2 == 0;
        shop.insert("sales", {{"id", id}, {"client", "1"}, {"amount", ShopWriter::money(amount)},
                              {"payment_type", credit ? "credit" : "cash"}, {"fund", "1"}, {"sale_date", at},
                              {"purchaser", i % 7 == 0 ? "أبو أحمد" : ""}, {"note", i % 11 == 0 ? "توصيل" : ""}});
        if (credit) client += amount;
        if (i % 10 < 3) {  // 30% of the documents carry an item line
          shop.insert("sale_items", {{"id", id + "-i"}, {"sale", id}, {"product", "p1"}, {"product_name", "أرز"},
                                     {"quantity", "2"}, {"price", ShopWriter::money(amount / 2)},
                                     {"total_price", ShopWriter::money(amount)}});
        }
        break;
      }
      case 6: case 7: case 8:
        shop.insert("client_payments", {{"id", id}, {"client", 1}, {"amount", ShopWriter::money(amount / 2)},
                                        {"payment_method", "cash"}, {"fund", "1"}, {"payment_date", at}});
        client -= amount / 2;
        break;
      default:
        shop.insert("sale_returns", {{"id", id}, {"client", "1"}, {"total_amount", ShopWriter::money(amount / 4)},
                                     {"refund_method", "credit"}, {"return_date", at}});
        client -= amount / 4;
        break;
    }
    const std::string sid = core::str_cat("s", i);
    switch (i % 10) {
      case 0: case 1: case 2: case 3: case 4: case 5: {
        const bool on_account = i % 3 != 0;
        shop.insert("purchases", {{"id", sid}, {"supplier", 1}, {"amount", ShopWriter::money(amount)},
                                  {"payment_type", on_account ? "credit" : "cash"}, {"fund", "1"}, {"purchase_date", at}});
        if (on_account) supplier += amount;
        break;
      }
      case 6: case 7: case 8:
        shop.insert("supplier_payments", {{"id", sid}, {"supplier", "1"}, {"amount", ShopWriter::money(amount / 2)},
                                          {"payment_method", "bank"}, {"fund", "1"}, {"payment_date", at}});
        supplier -= amount / 2;
        break;
      default:
        shop.insert("purchase_returns", {{"id", sid}, {"supplier", "1"}, {"total_amount", ShopWriter::money(amount / 4)},
                                         {"return_date", at}});
        supplier -= amount / 4;
        break;
    }
  }
  shop.insert("clients", {{"id", "1"}, {"client_name", "أحمد الخطيب"}, {"balance", ShopWriter::money(client)}, {"is_active", 1}});
  shop.insert("suppliers", {{"id", "1"}, {"supplier_name", "شركة الخليل"}, {"balance", ShopWriter::money(supplier)},
                            {"is_active", 1}});
}

// A year of `sales` sales (each with a payment line and an item), a tenth
// as many purchases, expenses and client and supplier payments, 200 clients,
// 50 suppliers, 3 funds, `products` products and `pending` pending sales.
inline void write_dashboard_shop(const std::filesystem::path& file, std::size_t sales, std::size_t products,
                                 std::size_t pending) {
  ShopWriter shop(file, 303);
  const auto party = [&shop](std::int64_t count) { return std::to_string(shop.cents(1, count)); };
  for (std::size_t i = 0; i < sales; ++i) {
    const std::string id = core::str_cat("sa", i);
    const std::int64_t amount = shop.cents(100, 50000);
    const bool credit = shop.chance(0.2);
    shop.insert("sales", {{"id", id}, {"client", credit ? json(party(200)) : json(nullptr)},
                          {"amount", ShopWriter::money(amount)}, {"payment_type", credit ? "credit" : "cash"},
                          {"fund", party(3)}, {"sale_date", ShopWriter::instant(i, sales)}});
    shop.insert("sale_payments", {{"id", id + "-p"}, {"sale", id}, {"payment_method", credit ? "credit" : "cash"},
                                  {"amount", ShopWriter::money(amount)}, {"fund", party(3)}});
    shop.insert("sale_items", {{"id", id + "-i"}, {"sale", id}, {"product", party(static_cast<std::int64_t>(products))},
                               {"quantity", "1"}, {"price", ShopWriter::money(amount)}});
  }
  const std::size_t others = sales / 10;
  for (std::size_t i = 0; i < others; ++i) {
    const std::string at = ShopWriter::instant(i, others);
    const std::int64_t amount = shop.cents(1000, 200000);
    shop.insert("purchases", {{"id", core::str_cat("pu", i)}, {"supplier", party(50)}, {"amount", ShopWriter::money(amount)},
                              {"payment_type", shop.chance(0.5) ? "credit" : "cash"}, {"paid_cash", ShopWriter::money(amount / 3)},
                              {"fund", "1"}, {"purchase_date", at}});
    shop.insert("expenses", {{"id", core::str_cat("ex", i)}, {"category", party(5)}, {"amount", ShopWriter::money(amount / 10)},
                             {"fund", "1"}, {"created_at", at}});
    shop.insert("client_payments", {{"id", core::str_cat("cp", i)}, {"client", party(200)},
                                    {"amount", ShopWriter::money(amount / 4)}, {"payment_method", "cash"}, {"fund", "1"},
                                    {"payment_date", at}});
    shop.insert("supplier_payments", {{"id", core::str_cat("sp", i)}, {"supplier", party(50)},
                                      {"amount", ShopWriter::money(amount / 5)}, {"payment_method", "bank"}, {"fund", "2"},
                                      {"payment_date", at}});
  }
  for (int c = 1; c <= 200; ++c) {
    shop.insert("clients", {{"id", std::to_string(c)}, {"client_name", core::str_cat("زبون ", c)}, {"phone", "0599000000"},
                            {"balance", ShopWriter::money(shop.cents(-50000, 500000))}, {"is_active", 1}});
  }
  for (int s = 1; s <= 50; ++s) {
    shop.insert("suppliers", {{"id", std::to_string(s)}, {"supplier_name", core::str_cat("مورد ", s)},
                              {"balance", ShopWriter::money(shop.cents(-50000, 2000000))}, {"is_active", 1}});
  }
  for (int f = 1; f <= 3; ++f) {
    shop.insert("funds", {{"id", std::to_string(f)}, {"fund_name", core::str_cat("صندوق ", f)},
                          {"balance", ShopWriter::money(shop.cents(0, 10000000))}, {"is_active", 1}});
  }
  for (int e = 1; e <= 5; ++e) shop.insert("expense_categories", {{"id", std::to_string(e)}, {"name", core::str_cat("بند ", e)}});
  for (std::size_t p = 1; p <= products; ++p) {
    shop.insert("products", {{"id", std::to_string(p)}, {"product_name", core::str_cat("منتج ", p)},
                             {"barcode", core::str_cat("62", 100000000 + p)},
                             {"stock_quantity", core::decimal_to_string(shop.cents(-5000, 200000), 3)},
                             {"min_stock_alert", p % 4 == 0 ? json("10") : json(nullptr)},
                             {"purchase_price", ShopWriter::money(shop.cents(50, 20000))}, {"is_active", 1}});
  }
  for (std::size_t j = 1; j <= pending; ++j) {
    const std::int64_t amount = shop.cents(100, 50000);
    const json payload = {{"client_uuid", core::str_cat("job-", j)}, {"amount", ShopWriter::money(amount)},
                          {"payment_type", "cash"}, {"fund", "1"}, {"sale_date", ShopWriter::instant(sales - 1, sales)},
                          {"items", {{{"product", party(static_cast<std::int64_t>(products))}, {"quantity", 1}}}}};
    shop.insert("offline_queue", {{"id", static_cast<std::int64_t>(j)}, {"type", "sale"}, {"status", "pending"},
                                  {"payload_json", payload.dump()}, {"created_at", 1735689600000 + static_cast<std::int64_t>(j)}});
  }
}

}  // namespace kesto::bench
