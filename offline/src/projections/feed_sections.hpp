#pragma once
// The eight sections of the operations feed: their tables, statements and
// the item each row becomes.

#include <span>
#include <string_view>
#include <vector>

#include "kesto/offline/projections/feed_params.hpp"
#include "kesto/offline/projections/queries.hpp"

namespace kesto::offline::projections::detail {

struct FeedSection {
  std::string_view table;
  // Every non-deleted row of the table with one joined display name, in
  // rowid order, so that entries of one instant keep one order on every call.
  std::string_view query;
  std::string_view type_word;   // what the request's `type` names it by
  std::string_view table_key;   // the word of its pending operations
  std::string_view date_column;  // of its pending creates
  // The columns its items and the pending overlay read: the rows keep only
  // these (the others never show in the feed).
  std::span<const std::string_view> columns;
  // The entry of a row; its item only `with_item` (the feed builds items
  // for the rows of the page alone).
  OperationFeedEntry (*entry)(const ProjectionRow& row, const IdNameMap& fund_names, bool with_item);
};

// The sections in feed order: sales, sale returns, purchase returns, client
// payments, purchases, supplier payments, expenses, fund transfers.
const std::vector<FeedSection>& feed_sections();

}  // namespace kesto::offline::projections::detail
