// Serving an embedded file costs one brotli decode per request. The figure
// is the decode of the largest file against a plain copy of its bytes.

#include <algorithm>
#include <cstring>

#include <benchmark/benchmark.h>

#include "assets/asset_server.hpp"
#include "assets/asset_table.hpp"

namespace {

using kesto::app::AssetEntry;
using kesto::app::embedded_asset_table;

const AssetEntry& largest() {
  static const AssetEntry entry = *std::max_element(
      embedded_asset_table().entries().begin(), embedded_asset_table().entries().end(),
      [](const AssetEntry& a, const AssetEntry& b) { return a.size < b.size; });
  return entry;
}

void BM_DecodeLargestAsset(benchmark::State& state) {
  const auto table = embedded_asset_table();
  const auto& entry = largest();
  state.SetLabel(std::string(entry.path));
  for (auto _ : state) {
    auto bytes = table.decode(entry);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * entry.size));
}
BENCHMARK(BM_DecodeLargestAsset);

// The baseline: the same bytes copied into a fresh buffer, as a server of
// uncompressed files would do.
void BM_CopyLargestAsset(benchmark::State& state) {
  const auto decoded = embedded_asset_table().decode(largest()).value();
  for (auto _ : state) {
    std::vector<std::uint8_t> copy(decoded.size());
    std::memcpy(copy.data(), decoded.data(), decoded.size());
    benchmark::DoNotOptimize(copy);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * decoded.size()));
}
BENCHMARK(BM_CopyLargestAsset);

// The whole request path of the scheme for the entry page.
void BM_ServeEntryPage(benchmark::State& state) {
  const auto table = embedded_asset_table();
  for (auto _ : state) {
    auto served = kesto::app::serve_asset(table, "/settings/print");
    benchmark::DoNotOptimize(served);
  }
}
BENCHMARK(BM_ServeEntryPage);

}  // namespace

BENCHMARK_MAIN();
