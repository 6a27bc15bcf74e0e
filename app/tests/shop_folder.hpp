#pragma once
// A private folder for one kesto-invoke run over shop databases (its
// configuration folder holds the databases the commands name, "sqlite:NAME"),
// and the reader of the generator's side tables that tests compare with.

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "kesto/offline/db/sqlite.hpp"
#include "kesto/offline/db/values.hpp"

namespace kesto::app::testing_support {

class ShopFolder {
 public:
  explicit ShopFolder(std::string_view prefix = "kesto-shop-e2e-") {
    static std::atomic<int> counter{0};
    root_ = std::filesystem::temp_directory_path() /
            (std::string(prefix) + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(root_);
  }
  ShopFolder(const ShopFolder&) = delete;
  ShopFolder& operator=(const ShopFolder&) = delete;
  ~ShopFolder() { std::filesystem::remove_all(root_); }

  std::map<std::string, std::string> environment() const {
    return {{"HOME", "/nonexistent-home"},
            {"XDG_CONFIG_HOME", (root_ / "config").string()},
            {"XDG_DATA_HOME", (root_ / "data").string()}};
  }
  std::filesystem::path db_file(std::string_view name = "shop.db") const {
    return root_ / "config" / "app.kesto.desktop" / name;
  }

 private:
  std::filesystem::path root_;
};

// The first column of the first row of a query (0 for NULL).
inline std::int64_t scalar(offline::db::Connection& conn, const std::string& sql) {
  auto stmt = conn.prepare(sql);
  EXPECT_TRUE(stmt.has_value()) << sql;
  if (!stmt) return 0;
  auto rows = offline::db::rows_to_json_array(*stmt);
  EXPECT_TRUE(rows.has_value() && !rows->empty()) << sql;
  if (!rows || rows->empty()) return 0;
  const nlohmann::json& value = (*rows)[0].begin().value();
  return value.is_null() ? 0 : value.get<std::int64_t>();
}

}  // namespace kesto::app::testing_support
