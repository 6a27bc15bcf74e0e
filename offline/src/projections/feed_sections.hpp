#pragma once
// The eight sections of the operations feed: their tables, statements and
// the item each row becomes.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kesto/offline/projections/feed_params.hpp"
#include "kesto/offline/projections/queries.hpp"

namespace kesto::offline::projections::detail {

// What the method, status and date filters and the order read of a row.
struct SortFields {
  std::string date;
  std::string method;
  bool is_cancelled = false;
};

struct FeedSection {
  std::string_view table;
  std::string_view alias;  // of the table in `from`
  // The table with the table of its display name LEFT JOINed (none for
  // fund transfers).
  std::string_view from;
  std::string_view joined_name;        // the column the display name comes as, "" for none
  std::string_view joined_expression;  // and where it comes from
  std::string select;  // every column of the table and the display name
  // Every non-deleted row of the table with its joined display name, in
  // rowid order, so that entries of one instant keep one order on every call.
  std::string query;
  std::string_view type_word;   // what the request's `type` names it by
  std::string_view table_key;   // the word of its pending operations
  std::string_view date_column;  // of its pending creates
  // The columns its items and the pending overlay read: the rows keep only
  // these (the others never show in the feed).
  std::span<const std::string_view> columns;
  // The columns its date, method and status (and the order) read, and the
  // keys by which the outbox names its rows.
  std::span<const std::string_view> sort_columns;
  // The fields of its entry that `sort_columns` give (the entry's own).
  SortFields (*sort)(const ProjectionRow& row);
  // The entry of a row; its item only `with_item` (the feed builds items
  // for the rows of the page alone).
  OperationFeedEntry (*entry)(const ProjectionRow& row, const IdNameMap& fund_names, bool with_item);
};

// `SELECT {select} FROM {from} WHERE {not deleted}{condition} ORDER BY
// {alias}.rowid`.
std::string feed_section_sql(const FeedSection& section, std::string_view select, std::string_view condition);

// The sections in feed order: sales, sale returns, purchase returns, client
// payments, purchases, supplier payments, expenses, fund transfers.
const std::vector<FeedSection>& feed_sections();

}  // namespace kesto::offline::projections::detail
