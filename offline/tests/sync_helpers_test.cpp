#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "kesto/offline/db/layout.hpp"
#include "kesto/offline/sync/labels.hpp"
#include "kesto/offline/sync/mirror.hpp"
#include "kesto/offline/sync/row_values.hpp"
#include "kesto/offline/sync/runs.hpp"
#include "kesto/offline/sync/transport.hpp"

namespace kesto::offline::sync {
namespace {

using nlohmann::json;

TEST(SyncLabels, FollowTheLocalLayoutAndPullOnlyItsColumns) {
  const auto labels = sync_labels();
  const auto& layout = db::layout::local_layout();
  ASSERT_EQ(labels.size(), 39u);
  ASSERT_EQ(layout.mirror_tables.size(), labels.size());
  std::set<std::string> tables;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const auto& label = labels[i];
    const auto& table = layout.mirror_tables[i];
    EXPECT_EQ(label.label, table.label);
    EXPECT_EQ(label.table, table.table);
    EXPECT_EQ(label.kind == LabelKind::ledger, table.ledger) << label.label;
    EXPECT_EQ(label.kind, i < 16 ? LabelKind::master : LabelKind::ledger) << label.label;
    EXPECT_FALSE(label.display_name.empty());
    ASSERT_FALSE(label.columns.empty());
    EXPECT_EQ(label.columns.front(), "id");
    EXPECT_NE(std::ranges::find(label.columns, "is_deleted"), label.columns.end()) << label.label;
    for (std::size_t c = 1; c < label.columns.size(); ++c) EXPECT_TRUE(table.has_column(label.columns[c])) << label.table << "." << label.columns[c];
    tables.insert(label.table);
  }
  EXPECT_EQ(tables.size(), 39u);
  EXPECT_EQ(find_sync_label("clients.Client")->display_name, "الزبائن");
  EXPECT_EQ(find_sync_label("products_category"), nullptr);
  EXPECT_EQ(find_sync_label("Clients.Client"), nullptr);
}

std::vector<std::string> names(const std::vector<const SyncLabel*>& labels) {
  std::vector<std::string> out;
  for (const auto* l : labels) out.push_back(l->label);
  return out;
}

TEST(SyncLabels, Resolve) {
  const std::vector<std::string> mixed{"sales.QuickSale", "clients.Client", "sales.QuickSale", " clients.Client", "x.Y"};
  EXPECT_EQ(names(resolve_sync_labels(&mixed)), (std::vector<std::string>{"clients.Client", "sales.QuickSale"}));
  const std::vector<std::string> unknown{"x.Y"};
  EXPECT_TRUE(resolve_sync_labels(&unknown).empty());
  const std::vector<std::string> none;
  EXPECT_EQ(resolve_sync_labels(&none).size(), 39u);
  EXPECT_EQ(resolve_sync_labels(nullptr).size(), 39u);
  std::vector<std::string> reversed;
  for (const auto& l : sync_labels()) reversed.insert(reversed.begin(), l.label);
  const auto resolved = resolve_sync_labels(&reversed);
  EXPECT_EQ(resolved.front()->label, "currencies.ExchangeRate");
  EXPECT_EQ(resolved[16]->label, "hr.Attendance");
  EXPECT_EQ(resolved.back()->label, "sales.QuickSale");
  EXPECT_FALSE(labels_include_balance_models(resolve_sync_labels(&mixed)) == false);
  const std::vector<std::string> ledger{"sales.QuickSale"};
  EXPECT_FALSE(labels_include_balance_models(resolve_sync_labels(&ledger)));
  EXPECT_EQ(master_labels_not_in_set(resolve_sync_labels(nullptr), {}).size(), 16u);
  EXPECT_EQ(master_labels_not_in_set(resolve_sync_labels(nullptr), {"clients.Client"}).size(), 15u);
  EXPECT_EQ(count_labels_in_set(resolve_sync_labels(nullptr), {}), 0u);
  EXPECT_EQ(label_display_names({"clients.Client", "x.Y"}), (std::vector<std::string>{"الزبائن", "x.Y"}));
}

TEST(SyncRows, FlagsIdsAndUpsertValues) {
  const std::pair<json, bool> flags[] = {
      {true, true},   {1, true},       {json("1"), true}, {json(" TRUE "), true}, {json("True"), true},
      {1.0, false},   {2, false},      {0, false},        {-1, false},            {json("yes"), false},
      {json("t"), false}, {json(""), false}, {nullptr, false}, {json::array(), false}, {json::object(), false}};
  for (const auto& [value, expected] : flags) EXPECT_EQ(json_flag_is_true(&value), expected) << value;
  EXPECT_FALSE(json_flag_is_true(nullptr));

  const std::vector<std::string> columns{"id", "name", "is_deleted", "local_pending", "price"};
  EXPECT_EQ(build_sync_row_params({{"id", 42}, {"name", "x"}, {"local_pending", 1}}, columns, false),
            json({"42", "x", 0, 0, nullptr}));
  EXPECT_EQ(build_sync_row_params({{"id", 42}}, columns, true)[2], 1);
  EXPECT_EQ(build_sync_row_params({{"id", "a"}, {"is_deleted", " true "}}, columns, false)[2], 1);
  EXPECT_EQ(build_sync_row_params({{"id", true}}, columns, false)[0], "");
  EXPECT_EQ(build_sync_row_params({{"name", "n"}}, columns, false)[0], "");
  EXPECT_EQ(build_sync_row_params({{"id", 42.5}}, columns, false)[0], "42.5");

  EXPECT_EQ(row_id_text({{"id", " 7 "}}), " 7 ");
  EXPECT_EQ(row_id_text({{"id", 15}}), "15");
  for (const json& row : {json{{"id", ""}}, json{{"id", nullptr}}, json{{"id", true}}, json{{"x", 1}}}) {
    EXPECT_FALSE(row_id_text(row)) << row;
  }
}

TEST(SyncState, CursorsDoneListAndTombstoneMode) {
  const std::pair<json, std::optional<SyncCursor>> cursors[] = {
      {{"2024-05-01T10:00:00Z", " 42 "}, SyncCursor{"2024-05-01T10:00:00Z", "42"}},
      {{"2024-05-01T10:00:00Z", ""}, std::nullopt},
      {{"a", "\u00a0"}, std::nullopt},
      {json("a"), std::nullopt},
      {{"a"}, std::nullopt},
      {{"a", "b", "c"}, std::nullopt},
      {{"a", 1}, std::nullopt},
      {nullptr, std::nullopt}};
  for (const auto& [value, expected] : cursors) EXPECT_EQ(parse_sync_cursor(&value), expected) << value;
  EXPECT_FALSE(parse_sync_cursor(nullptr));

  EXPECT_EQ(parse_bootstrap_done(R"([3, "", null, "sales.QuickSale", "sales.QuickSale"])"), LabelSet{"sales.QuickSale"});
  EXPECT_TRUE(parse_bootstrap_done(std::nullopt).empty());
  EXPECT_TRUE(parse_bootstrap_done("not json").empty());
  EXPECT_TRUE(parse_bootstrap_done(R"({"a":1})").empty());
  EXPECT_EQ(done_to_text({"sales.QuickSale", "clients.Client", "products.Product"}),
            R"(["clients.Client","products.Product","sales.QuickSale"])");

  for (const auto& [mode, soft] : std::vector<std::pair<std::optional<std::string>, bool>>{
           {"soft", true}, {"SOFT", true}, {"Soft", true}, {" soft", false}, {"soft-delete", false}, {std::nullopt, false}}) {
    EXPECT_EQ(is_soft_tombstone_mode(mode), soft) << mode.value_or("(absent)");
  }
}

TEST(SyncState, RebootstrapTest) {
  const CursorMap none;
  const CursorMap old_client{{"clients.Client", {"2024-04-01T00:00:00Z", "1"}}};
  const std::vector<std::string> clients{"clients.Client"};
  const std::vector<std::string> sales{"sales.QuickSale"};
  struct Case {
    const CursorMap& cursors;
    std::optional<std::string> stored;
    std::optional<std::string> min_valid;
    const std::vector<std::string>* labels;
    bool expected;
  };
  const Case cases[] = {
      {none, "2024-04-30T23:59:59Z", "2024-05-01T00:00:00Z", nullptr, true},
      {none, "2024-05-01T00:00:00Z", "2024-04-30T23:59:59Z", nullptr, false},
      {none, "2024-05-01T00:00:00Z", "2024-05-01T00:00:00Z", nullptr, false},
      {none, "2024-05-01T03:00:00+03:00", "2024-05-01T00:00:01Z", nullptr, true},
      {none, "abc", "abd", nullptr, true},
      {none, std::nullopt, "2024-05-01T00:00:00Z", nullptr, false},
      {none, "2024-01-01T00:00:00Z", std::nullopt, nullptr, false},
      {none, "2024-01-01T00:00:00Z", "", nullptr, false},
      {old_client, std::nullopt, "2024-05-01T00:00:00Z", nullptr, true},
      {old_client, "", "2024-05-01T00:00:00Z", &clients, true},
      {old_client, std::nullopt, "2024-05-01T00:00:00Z", &sales, false},
      {old_client, std::nullopt, "2024-03-01T00:00:00Z", nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cursor_requires_rebootstrap(c.cursors, c.stored, c.min_valid, c.labels), c.expected)
        << c.stored.value_or("-") << " / " << c.min_valid.value_or("-");
  }
}

TEST(SyncRuns, RegistryAndPercent) {
  EXPECT_FALSE(cancel_sync_run("kesto_web_never.db"));
  {
    const auto older = register_sync_run("kesto_web_r.db");
    {
      const auto newer = register_sync_run("sqlite:kesto_web_r.db");
      EXPECT_TRUE(cancel_sync_run("kesto_web_r.db"));
      EXPECT_TRUE(cancel_sync_run("sqlite:kesto_web_r.db"));
      EXPECT_TRUE(newer.cancelled());
      EXPECT_FALSE(older.cancelled());
    }
    EXPECT_FALSE(cancel_sync_run("kesto_web_r.db"));
    const auto invalid = register_sync_run("a/b");
    EXPECT_EQ(invalid.key(), "a/b");
    EXPECT_TRUE(cancel_sync_run("a/b"));
  }
  const std::tuple<std::uint64_t, std::uint64_t, int> percents[] = {{0, 0, 100}, {0, 5, 0},  {1, 3, 33}, {2, 3, 67},
                                                                    {1, 8, 13},  {1, 200, 1}, {5, 4, 100}};
  for (const auto& [done, total, expected] : percents) EXPECT_EQ(progress_percent(done, total), expected) << done << "/" << total;
}

TEST(SyncTransport, TextsOfAddressesAndFailures) {
  EXPECT_EQ(mobile_sync_base_url("http://h/api///", true), "http://h/api/v2/mobile-sync");
  EXPECT_EQ(mobile_sync_base_url("http://h/api", false), "http://h/api/mobile-sync");
  EXPECT_EQ(percent_encode("clients.Client,a b~é"), "clients.Client%2Ca%20b~%C3%A9");
  EXPECT_TRUE(check_api_base_url("HTTPS://shop"));
  EXPECT_TRUE(check_api_base_url("http://127.0.0.1:1/api"));
  for (const char* bad : {"file:///etc/passwd", "ftp://h", "127.0.0.1:8765", ""}) EXPECT_FALSE(check_api_base_url(bad)) << bad;

  const json detail_blank = {{"detail", "  "}, {"error", "x"}};
  const json non_field = {{"non_field_errors", {"a", 1, "b"}}};
  std::string long_detail;
  for (int i = 0; i < 250; ++i) long_detail += "ب";
  const json long_body = {{"detail", long_detail}};
  struct Case {
    std::optional<std::uint16_t> status;
    const json* body;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {400, &detail_blank, "", "x"},
      {400, &non_field, "", "a، b"},
      {418, nullptr, "<html>", "فشل الاتصال بالخادم (رمز 418) — أعد المحاولة."},
      {418, nullptr, " oops ", "oops"},
      {std::nullopt, nullptr, "", "تعذّر الاتصال بالخادم — سيُعاد الإرسال تلقائياً عند توفر الإنترنت"},
      {401, nullptr, "x", "انتهت صلاحية الجلسة أو يلزم تسجيل الدخول مجدداً (401)"},
      {403, nullptr, "", "غير مصرّح بالوصول — راجع صلاحيات الحساب (403)"},
      {404, nullptr, "", "نقطة المزامنة أو المسار غير متوفر على الخادم (404)"},
      {500, nullptr, "", "خطأ داخلي في الخادم (500) — راجع الدعم الفني"},
      {502, nullptr, "", "الخادم غير متاح مؤقتاً — سيُعاد الإرسال تلقائياً"},
      {504, nullptr, "", "تعذّر الاتصال بالخادم مؤقتاً — سيُعاد الإرسال تلقائياً"},
      {400, &long_body, "", long_detail.substr(0, 400) + "…"},
  };
  for (const auto& c : cases) EXPECT_EQ(http_failure_message(c.status, c.body, c.text), c.expected) << c.text;
  EXPECT_EQ(truncate_error_text(long_detail.substr(0, 400)), long_detail.substr(0, 400));
}

TEST(SyncTransport, HeaderRules) {
  struct Case {
    std::string token;
    std::optional<HeaderList> headers;
    std::optional<HeaderList> extra;
    HeaderList expected;
  };
  const Case cases[] = {
      {"  bearer abc ", {}, {}, {{"Authorization", "bearer abc"}}},
      {"abc", {}, {}, {{"Authorization", "Bearer abc"}}},
      {"Bear", {}, {}, {{"Authorization", "Bearer Bear"}}},
      {"   ", {}, {}, {}},
      {"ab\ncd", {}, {}, {}},
      {"t", HeaderList{{"X-A", "1"}}, HeaderList{{"x-a", "2"}}, {{"Authorization", "Bearer t"}, {"x-a", "2"}}},
      {"t", {}, HeaderList{{"Authorization", "Token z"}}, {{"Authorization", "Token z"}}},
      {"t", HeaderList{{"bad name", "1"}, {"", "2"}, {" X-Empty ", ""}, {"X-Ctl", "a\x7f"}}, {},
       {{"Authorization", "Bearer t"}, {"X-Empty", ""}}},
  };
  for (const auto& c : cases) {
    auto client = SyncHttpClient::build(c.token, std::nullopt, c.headers, c.extra, std::nullopt);
    ASSERT_TRUE(client) << client.error();
    EXPECT_EQ(client->default_headers(), c.expected) << c.token;
  }
  auto tenant = SyncHttpClient::build("", std::string(" shop-1 "), std::nullopt, std::nullopt, 0);
  EXPECT_EQ(tenant->default_headers(), (HeaderList{{"x-tenant", "shop-1"}}));
  EXPECT_EQ(tenant->timeout_ms(), 1000u);
  EXPECT_EQ(SyncHttpClient::build("", std::nullopt, std::nullopt, std::nullopt, 500)->timeout_ms(), 1000u);
  EXPECT_EQ(SyncHttpClient::build("", std::nullopt, std::nullopt, std::nullopt, std::nullopt)->timeout_ms(), 45000u);
}

}  // namespace
}  // namespace kesto::offline::sync
