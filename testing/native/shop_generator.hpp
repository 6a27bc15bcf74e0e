/*
 * Builds a shop in memory as JSON rows keyed by column name, then loads it into SQLite. The
 * generator's constructor sets up the word list and its weights without drawing; generate then
 * draws products with their units, then clients, then suppliers, from one shared random engine.
 * Because of that shared state, an added, removed or reordered draw changes the rows that come
 * after it. write_shop creates the tables first and passes each list to insert_rows inside a
 * transaction.
 */
#pragma once
// A seeded generator of realistic shop data for the native tests and the
// benchmarks: product names of one to four words drawn from a Zipf
// vocabulary of Arabic and Latin words (with the article, sound-alike
// spellings and Arabic-Indic digits), units with their own barcodes,
// EAN-13 codes (some with leading zeros), additional barcodes, categories,
// and clients and suppliers with phones in mixed formats and bank accounts.
// The same seed gives the same shop.

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kesto/core/str_cat.hpp"
#include "kesto/offline/db/layout.hpp"
#include "kesto/offline/db/sqlite.hpp"
#include "kesto/offline/db/values.hpp"

namespace kesto::testing_support {

// Row keys must be column names of the target table, since insert_rows builds its SQL from them.
// Rows refer to one another by id text: a product's category is a "cat-N" and a unit's product is
// a "prod-N".
struct GeneratedShop {
  std::vector<nlohmann::json> categories;
  std::vector<nlohmann::json> products;
  std::vector<nlohmann::json> units;
  std::vector<nlohmann::json> clients;
  std::vector<nlohmann::json> suppliers;
  std::vector<std::string> words;  // the vocabulary, most frequent first
};

// Categories come from a fixed list and units are drawn per product, so neither has a size here. A
// size of 0 gives an empty list.
struct ShopSize {
  std::size_t products = 1000;
  std::size_t clients = 200;
  std::size_t suppliers = 50;
};

class ShopGenerator {
 public:
  explicit ShopGenerator(std::uint64_t seed) : random_(seed) { build_vocabulary(); }

  // The engine carries on between calls while ids restart at 1, so a second call on the same
  // generator gives different rows under the same ids. Use a new generator with the same seed to
  // repeat a shop.
  GeneratedShop generate(const ShopSize& size) {
    GeneratedShop shop;
    shop.words = vocabulary_;
    // Ids count from 1, matching the range add_product draws its category from.
    for (std::size_t c = 0; c < category_names().size(); ++c) {
      shop.categories.push_back({{"id", core::str_cat("cat-", c + 1)}, {"name", std::string(category_names()[c])},
                                 {"is_active", 1}, {"is_deleted", 0}});
    }
    // Products consume draws before clients do, so changing the product count also changes the
    // clients and suppliers for the same seed.
    for (std::size_t p = 0; p < size.products; ++p) add_product(shop, p);
    for (std::size_t c = 0; c < size.clients; ++c) shop.clients.push_back(client(c));
    for (std::size_t s = 0; s < size.suppliers; ++s) shop.suppliers.push_back(supplier(s));
    return shop;
  }

  // A word of the vocabulary drawn by its Zipf weight.
  const std::string& word() { return vocabulary_[zipf_(random_)]; }

  // A 13-digit EAN code with its check digit; about one in five begins
  // with zeros.
  std::string ean13() {
    std::string digits;
    const int zeros = chance(0.2) ? static_cast<int>(between(1, 3)) : 0;
    digits.append(static_cast<std::size_t>(zeros), '0');
    // Without planned zeros the first digit is 1 to 9, so a leading zero comes from the branch
    // above alone.
    if (digits.empty()) digits.push_back(static_cast<char>('1' + between(0, 8)));
    while (digits.size() < 12) digits.push_back(static_cast<char>('0' + between(0, 9)));
    int sum = 0;
    // Weights alternate 1 and 3 from the left. For 123456789012 the sum is 92, so the check digit
    // is 10 - 2 = 8.
    for (std::size_t i = 0; i < 12; ++i) sum += (digits[i] - '0') * (i % 2 == 0 ? 1 : 3);
    // The outer remainder covers a sum that is a multiple of 10: 10 - 0 would give 10, which is no
    // digit, and becomes 0.
    digits.push_back(static_cast<char>('0' + (10 - sum % 10) % 10));
    return digits;
  }

 private:
  // Order matters, because an earlier word gets a higher rank and is drawn more often. The views
  // point at string literals, which live as long as the program.
  static const std::vector<std::string_view>& arabic_words() {
    static const std::vector<std::string_view> words = {
        "أرز", "حليب", "سكر", "شاي", "قهوة", "زيت", "طحين", "عدس", "فول", "حمص", "جبنة", "لبنة", "زبدة", "خبز",
        "معكرونة", "صابون", "شامبو", "منظف", "مناديل", "ماء", "عصير", "بسكويت", "شوكولاتة", "حلوى", "ذرة", "طماطم",
        "بطاطا", "بصل", "ثوم", "ليمون", "تفاح", "برتقال", "موز", "عنب", "تمر", "دجاج", "لحم", "سمك", "بيض", "ملح",
        "فلفل", "كمون", "زعتر", "مربى", "عسل", "كاتشب", "مايونيز", "خل", "نسكافيه", "كاكاو", "قمح", "برغل", "سميد",
        "طازج", "كبير", "صغير", "عائلي", "اقتصادي", "ممتاز", "أبيض", "أحمر", "أخضر", "بلدي", "مستورد", "مجمد",
        "معلب", "ظرف", "صندوق", "كيس", "علبة", "قطعة"};
    return words;
  }
  static const std::vector<std::string_view>& latin_words() {
    static const std::vector<std::string_view> words = {
        "Nido", "Nescafe", "Lipton", "Tide", "Ariel", "Pepsi", "Cola", "Fanta", "Sprite", "Galaxy", "Snickers",
        "KitKat", "Pringles", "Lays", "Heinz", "Barilla", "Dove", "Nivea", "Colgate", "Signal", "Persil", "Omo",
        "Fairy", "Dettol", "Pampers", "Huggies", "Tang", "Rani", "Almarai", "Puck", "Kiri", "Tiffany", "Oreo",
        "Maggi", "Knorr", "Crystal", "Mazola", "Afia", "Lurpak", "Anchor"};
    return words;
  }
  // The length of this list sets both the number of category rows and the range of the products'
  // category draw, so a new name needs no other change.
  static const std::vector<std::string_view>& category_names() {
    static const std::vector<std::string_view> names = {
        "ألبان وأجبان", "مشروبات", "معلبات", "منظفات", "عناية شخصية", "خضار وفواكه", "لحوم ودواجن", "مخبوزات",
        "حلويات وسكاكر", "بهارات", "مواد تموينية", "مجمدات", "أطفال", "ورقيات", "Snacks", "Imported"};
    return names;
  }

  // Each Arabic word also appears with the article, and some with a
  // sound-alike or variant spelling, as shops type them.
  void build_vocabulary() {
    std::vector<std::string> words;
    const auto& arabic = arabic_words();
    const auto& latin = latin_words();
    // Takes the two lists in turn, so both scripts get frequent ranks. The Latin list is shorter,
    // and the rest of the ranks go to Arabic words.
    for (std::size_t i = 0; i < std::max(arabic.size(), latin.size()); ++i) {
      if (i < arabic.size()) words.emplace_back(arabic[i]);
      if (i < latin.size()) words.emplace_back(latin[i]);
    }
    // Taken before the loop appends, so that added forms are not visited and given the article
    // again.
    const std::size_t base = words.size();
    for (std::size_t i = 0; i < base; i += 3) {
      // A first byte of 0x80 or more marks a word outside ASCII, which here means Arabic; the cast
      // is needed where char is signed. The loop looks at every third entry: index 0 is Arabic and
      // gets a second form, index 3 is Latin and is passed over.
      if (static_cast<unsigned char>(words[i][0]) >= 0x80) words.push_back("ال" + words[i]);
    }
    // Added last, so these spellings hold the lowest ranks and turn up least often.
    for (std::string_view variant : {"صابونة", "سابون", "زرة", "قهوه", "حلوي", "اكياس", "شوكولا", "بسكوت", "٢٠٠",
                                     "500", "1", "لتر", "غرام", "كغ", "حبة"}) {
      words.emplace_back(variant);
    }
    vocabulary_ = std::move(words);
    std::vector<double> weights;
    // The weight is 1 / rank^1.05: 1 for the first word, about 0.48 for the second and 0.09 for
    // the tenth. The distribution scales them to sum to 1 and answers an index from 0, which fits
    // vocabulary_ directly.
    for (std::size_t rank = 1; rank <= vocabulary_.size(); ++rank) weights.push_back(1.0 / std::pow(rank, 1.05));
    zipf_ = std::discrete_distribution<std::size_t>(weights.begin(), weights.end());
  }

  // Both ends are included, and low must not exceed high. The standard fixes the engine's numbers
  // but not the distribution's method, so the same seed can give other values under another
  // standard library.
  std::uint64_t between(std::uint64_t low, std::uint64_t high) {
    return std::uniform_int_distribution<std::uint64_t>(low, high)(random_);
  }
  bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

  // Words are drawn independently, so a name can hold the same word twice. Clients, contacts and
  // notes use it as well.
  std::string name() {
    const auto count = between(1, 4);
    std::string text;
    for (std::uint64_t i = 0; i < count; ++i) {
      if (!text.empty()) text += ' ';
      text += word();
    }
    return text;
  }

  void add_product(GeneratedShop& shop, std::size_t p) {
    const std::string id = core::str_cat("prod-", p + 1);
    // Drawn once and used for product_type, is_weighted and scale_item_code, so the three agree.
    const bool weighted = chance(0.05);
    // Braced lists are evaluated from left to right, which keeps the draws in the written order.
    // Stock moves in quarter steps from -5 to 95 (a draw of 30 gives 2.5), so negative stock
    // occurs; prices run from 0.50 to 500.00. The json(nullptr) branches give both sides of the
    // conditional one type and end up as SQL NULL.
    nlohmann::json row = {
        {"id", id},
        {"product_name", name()},
        {"barcode", chance(0.9) ? nlohmann::json(ean13()) : nlohmann::json(nullptr)},
        {"category", core::str_cat("cat-", between(1, category_names().size()))},
        {"product_type", weighted ? "weighted" : (chance(0.1) ? "service" : "unit")},
        {"is_weighted", weighted ? 1 : 0},
        {"is_active", chance(0.95) ? 1 : 0},
        {"is_pos_visible", chance(0.97) ? 1 : 0},
        {"is_deleted", chance(0.01) ? 1 : 0},
        {"stock_quantity", static_cast<double>(between(0, 400)) / 4.0 - 5.0},
        {"sale_price", static_cast<double>(between(50, 50000)) / 100.0},
        {"sku", chance(0.3) ? nlohmann::json(core::str_cat("SKU-", p + 1)) : nlohmann::json(nullptr)},
        {"scale_item_code", weighted ? nlohmann::json(core::str_cat(between(1000, 99999))) : nlohmann::json(nullptr)},
        {"updated_at", "2026-12-01T10:00:00Z"},
    };
    // Stored as JSON text, not as a nested array, with one plain code and one object that has a
    // barcode key, so readers meet both shapes. Other rows lack the key altogether.
    if (chance(0.1)) row["additional_barcodes"] = nlohmann::json::array({ean13(), {{"barcode", ean13()}}}).dump();
    // row is moved from here; the units below use the separate id.
    shop.products.push_back(std::move(row));
    const auto units = chance(0.3) ? between(1, 3) : 0;
    for (std::uint64_t u = 0; u < units; ++u) {
      // Ids extend the product's, as in "prod-7-u1". The factor starts at 2, so a unit holds more
      // than one piece.
      shop.units.push_back({{"id", core::str_cat(id, "-u", u + 1)},
                            {"product", id},
                            {"unit_name", std::array<const char*, 4>{"كرتونة", "علبة", "Pack", "ربطة"}[between(0, 3)]},
                            {"barcode", chance(0.8) ? nlohmann::json(ean13()) : nlohmann::json(nullptr)},
                            {"conversion_factor", static_cast<int>(between(2, 24))},
                            {"is_deleted", 0}});
    }
  }

  // Phones of one number in the formats shops type: with the country
  // prefix, with a leading zero, with separators, in Arabic-Indic digits.
  std::string phone() {
    // The range gives exactly seven digits, nine with the prefix, which the fixed substr positions
    // rely on: 591234567 becomes "+970 591 234 567".
    std::string digits = core::str_cat("59", between(1000000, 9999999));
    switch (between(0, 3)) {
      case 0: return "+970 " + digits.substr(0, 3) + " " + digits.substr(3, 3) + " " + digits.substr(6);
      case 1: return "0" + digits;
      case 2: return "00970-" + digits;
      default: {
        std::string arabic = "٠";
        // An Arabic-Indic digit takes two bytes in UTF-8, hence the offset of twice the digit and
        // the length of 2: for 5, bytes 10 and 11.
        for (char d : digits) arabic += std::string("٠١٢٣٤٥٦٧٨٩").substr(static_cast<std::size_t>(d - '0') * 2, 2);
        return arabic;
      }
    }
  }

  nlohmann::json client(std::size_t c) {
    // The display number is padded to four digits, so 7 gives "C-0007". The min keeps the unsigned
    // subtraction from wrapping once numbers have five digits, and 12345 gives "C-12345".
    return {{"id", core::str_cat("client-", c + 1)},
            {"client_number", core::str_cat(c + 1)},
            {"client_number_display", core::str_cat("C-", std::string(4 - std::min<std::size_t>(4, std::to_string(c + 1).size()), '0'), c + 1)},
            {"client_name", name()},
            {"phone", chance(0.9) ? nlohmann::json(phone()) : nlohmann::json(nullptr)},
            {"notes", chance(0.3) ? nlohmann::json(name()) : nlohmann::json(nullptr)},
            {"is_active", chance(0.9) ? 1 : 0},
            {"is_deleted", chance(0.02) ? 1 : 0}};
  }

  nlohmann::json supplier(std::size_t s) {
    // Drawn before it is known whether the supplier has an account, so the engine advances equally
    // in both cases. The column receives it as JSON text.
    nlohmann::json account = {{"bank_name", chance(0.5) ? "بنك فلسطين" : "Bank of Jordan"},
                              {"iban", core::str_cat("PS92PALS", between(100000000000, 999999999999))}};
    return {{"id", core::str_cat("supplier-", s + 1)},
            {"supplier_name", "شركة " + name()},
            {"contact_person", name()},
            {"phone", phone()},
            {"tax_number", core::str_cat("TX", between(100000, 999999))},
            {"default_bank_account", chance(0.7) ? nlohmann::json(account.dump()) : nlohmann::json(nullptr)},
            {"is_active", chance(0.9) ? 1 : 0},
            {"is_deleted", 0}};
  }

  // Shared by all draws, and the only state that changes after construction apart from what the
  // distribution may keep.
  std::mt19937_64 random_;
  std::vector<std::string> vocabulary_;
  // Answers positions in vocabulary_, so the two must be rebuilt together.
  std::discrete_distribution<std::size_t> zipf_;
};

// Inserts rows (objects) into a table, one statement per row.
inline offline::db::SqlResult<void> insert_rows(offline::db::Connection& conn, std::string_view table,
                                                const std::vector<nlohmann::json>& rows) {
  // A statement is prepared per row because key sets differ; additional_barcodes, for one, appears
  // on some products only. A row needs at least one key. The first error ends the loop with
  // earlier rows already inserted, so atomicity is the caller's concern.
  for (const auto& row : rows) {
    std::string columns;
    std::string marks;
    nlohmann::json values = nlohmann::json::array();
    // Column names, placeholders and values grow in the same pass, so the nth "?" belongs to the
    // nth column: a row with id and name gives "id", "name" and ?, ?. Names go into the text
    // because a placeholder can stand only for a value.
    for (const auto& [key, value] : row.items()) {
      if (!columns.empty()) {
        columns += ", ";
        marks += ", ";
      }
      columns += core::str_cat("\"", key, "\"");
      marks += "?";
      values.push_back(value);
    }
    // OR REPLACE lets a row that collides on a unique key take the place of the earlier one
    // instead of failing.
    auto stmt = conn.prepare(core::str_cat("INSERT OR REPLACE INTO \"", table, "\" (", columns, ") VALUES (", marks, ")"));
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    if (auto bound = offline::db::bind_json_params(*stmt, values); !bound) {
      return offline::db::sql_fail(0, bound.error().message);
    }
    if (auto done = stmt->run(); !done) return done;
  }
  return {};
}

// Creates the mirror tables of the shared layout and writes the shop into
// them, in one transaction.
inline offline::db::SqlResult<void> write_shop(offline::db::Connection& conn, const GeneratedShop& shop) {
  // These statements run ahead of BEGIN, so they are not part of the transaction around the
  // inserts.
  for (const auto& table : offline::db::layout::local_layout().mirror_tables) {
    for (const auto& statement : offline::db::layout::mirror_table_statements(table)) {
      if (auto done = conn.execute(statement); !done) return done;
    }
  }
  // One transaction spares SQLite a commit per row. SQLite does not nest BEGIN, so the connection
  // must not already be inside one.
  if (auto done = conn.execute("BEGIN"); !done) return done;
  // The pairs hold pointers because an initializer list copies its elements, and the row lists can
  // be large. Table names must match those of the layout created above.
  for (auto [table, rows] : {std::pair{"products_category", &shop.categories}, std::pair{"products", &shop.products},
                             std::pair{"product_units", &shop.units}, std::pair{"clients", &shop.clients},
                             std::pair{"suppliers", &shop.suppliers}}) {
    if (auto done = insert_rows(conn, table, *rows); !done) return done;
  }
  return conn.execute("COMMIT");
}

}  // namespace kesto::testing_support
