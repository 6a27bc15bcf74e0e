#include <gtest/gtest.h>

#include "kesto/offline/sync/config.hpp"

namespace kesto::offline::sync {
namespace {

using nlohmann::json;

json base() { return {{"db_name", "kesto_web_demo.db"}, {"api_base_url", "http://127.0.0.1:1/api"}, {"access_token", "t"}}; }

json with(json extra) {
  json value = base();
  for (const auto& [key, item] : extra.items()) value[key] = item;
  return value;
}

struct ReadCase {
  std::string name;
  json value;
  std::string error;  // empty: the read succeeds
};

class RequestConfigReader : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RequestConfigReader, ReadsOrRefusesWithTheReadersText) {
  const auto& c = GetParam();
  const auto read = read_sync_request_config(c.value);
  if (c.error.empty()) {
    EXPECT_TRUE(read.has_value()) << read.error();
  } else {
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestConfigReader,
    ::testing::Values(
        ReadCase{"plain", base(), ""},
        ReadCase{"token_alias", {{"db_name", "a"}, {"api_base_url", "b"}, {"authToken", "c"}}, ""},
        ReadCase{"two_spellings", {{"db_name", "a"}, {"api_base_url", "b"}, {"authToken", "c"}, {"access_token", "d"}},
                 "duplicate field `access_token`"},
        ReadCase{"missing_db", {{"api_base_url", "b"}, {"access_token", "c"}}, "missing field `db_name`"},
        ReadCase{"missing_token", {{"db_name", "a"}, {"api_base_url", "b"}}, "missing field `access_token`"},
        ReadCase{"string", json("x"), "invalid type: string \"x\", expected struct SyncRequestConfig"},
        ReadCase{"negative_page", with({{"page_size", -1}}), "invalid value: integer `-1`, expected u64"},
        ReadCase{"float_page", with({{"page_size", 10.0}}), "invalid type: floating point `10.0`, expected u64"},
        ReadCase{"text_flag", with({{"refresh_anchors", "yes"}}), "invalid type: string \"yes\", expected a boolean"},
        ReadCase{"header_number", with({{"headers", {{"X-A", 1}}}}), "invalid type: integer `1`, expected a string"},
        ReadCase{"label_number", with({{"labels", {"clients.Client", 3}}}), "invalid type: integer `3`, expected a string"},
        ReadCase{"null_db", with({{"db_name", nullptr}}), "invalid type: null, expected a string"},
        ReadCase{"unknown_key", with({{"whatever", {1, 2}}}), ""},
        ReadCase{"huge_timeout", with({{"timeout_ms", 18446744073709551615ull}}), ""}),
    [](const auto& info) { return info.param.name; });

TEST(RequestConfig, EffectiveValues) {
  struct Case {
    json extra;
    std::uint64_t page_size, pull_cap, budget;
    bool anchors;
  };
  const Case cases[] = {
      {json::object(), 1000, 40, 200, true},
      {{{"page_size", 0}, {"max_pages", 0}}, 1, 1, 1, true},
      {{{"page_size", 5000}, {"maxPagesPerRound", 5}}, 2000, 5, 5, true},
      {{{"max_pages", 3}, {"refresh_anchors", nullptr}}, 1000, 3, 3, true},
      {{{"max_pages_per_label", 0}, {"max_pages", 9}, {"refresh_anchors", false}}, 1000, 9, 1, false},
  };
  for (const auto& c : cases) {
    const auto config = read_sync_request_config(with(c.extra));
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(effective_page_size(*config), c.page_size) << c.extra;
    EXPECT_EQ(pull_page_cap(*config), c.pull_cap) << c.extra;
    EXPECT_EQ(bootstrap_page_budget(*config), c.budget) << c.extra;
    EXPECT_EQ(effective_refresh_anchors(*config), c.anchors) << c.extra;
  }
}

TEST(RequestConfig, KeepsEveryFieldAndTheHeaderOrder) {
  const auto config = read_sync_request_config(with({{"tenantHeader", "shop"},
                                                     {"extra_headers", {{"b", "2"}, {"a", "1"}}},
                                                     {"labels", {"sales.QuickSale"}},
                                                     {"tombstoneMode", "SOFT"},
                                                     {"disable_auto_rebootstrap", true},
                                                     {"device_id", "dev"}}));
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->tenant_header, "shop");
  EXPECT_EQ(config->extra_headers, (HeaderList{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(config->labels, std::vector<std::string>{"sales.QuickSale"});
  EXPECT_EQ(config->tombstone_mode, "SOFT");
  EXPECT_EQ(config->disable_auto_rebootstrap, true);
  EXPECT_EQ(config->device_id, "dev");
  EXPECT_FALSE(config->headers);
}

TEST(PushConfig, ReadsItsFieldsAndEffectiveValues) {
  const json value = {{"db_name", "a"}, {"api_base_url", "b"}, {"access_token", "c"}, {"job_id", 7}, {"job_ids", {9}},
                      {"batch_size", 1}, {"max_retries", 0}, {"backoff_cap_ms", 10}};
  const auto config = read_push_outbox_config(value);
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(push_job_filter(*config), (std::vector<std::int64_t>{9, 7}));
  EXPECT_EQ(push_batch_size(*config), 2u);
  EXPECT_EQ(push_max_retries(*config), 1);
  EXPECT_EQ(push_backoff_cap_ms(*config), 1000);
  EXPECT_EQ(push_shop_decimals(*config), 2);

  auto same = value;
  same["job_ids"] = {7, 9};
  EXPECT_EQ(push_job_filter(*read_push_outbox_config(same)), (std::vector<std::int64_t>{7, 9}));
  same["shop_decimals"] = 300;
  EXPECT_EQ(read_push_outbox_config(same).error(), "invalid value: integer `300`, expected u8");
  same.erase("shop_decimals");
  same["job_id"] = 9223372036854775808ull;
  EXPECT_EQ(read_push_outbox_config(same).error(), "invalid value: integer `9223372036854775808`, expected i64");
  const auto defaults = read_push_outbox_config({{"db_name", "a"}, {"api_base_url", "b"}, {"access_token", "c"}});
  EXPECT_EQ(push_batch_size(*defaults), 20u);
  EXPECT_EQ(push_max_retries(*defaults), 10);
  EXPECT_EQ(push_backoff_cap_ms(*defaults), 60000);
  EXPECT_TRUE(push_job_filter(*defaults).empty());
}

}  // namespace
}  // namespace kesto::offline::sync
