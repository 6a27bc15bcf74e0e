#pragma once
// The balance figures the server reports for each live client and supplier
// (`balance_anchor`, `balance_anchor_as_of`), fetched at most once a day.

#include <string_view>

#include "kesto/core/result.hpp"
#include "kesto/offline/db/registry.hpp"
#include "kesto/offline/sync/page_apply.hpp"
#include "kesto/offline/sync/runs.hpp"
#include "kesto/offline/sync/transport.hpp"

namespace kesto::offline::sync {

inline constexpr std::int64_t anchors_interval_ms = 86'400'000;
inline constexpr std::size_t anchor_ids_per_request = 200;

// True when the anchors were refreshed; false when throttled or cancelled.
// A stored refresh time later than now counts as stale (a clock once set
// ahead must not stop the refreshes until it is caught up).
Result<bool> refresh_balance_anchors(std::string_view api_base_url, const db::DatabasePools& pools,
                                     SyncHttpClient& client, SyncEndpointFlags& flags, ColumnCache& column_cache,
                                     const SyncRunGuard& run);

}  // namespace kesto::offline::sync
