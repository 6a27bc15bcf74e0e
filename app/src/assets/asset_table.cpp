/*
 * Looks up embedded files by path and decompresses them with Brotli on each request, without
 * caching the result. find yields an entry, compressed locates its bytes in the shared blob, and
 * decode expands them; get chains these steps.
 */
#include "assets/asset_table.hpp"

#include <algorithm>

#include <brotli/decode.h>

namespace kesto::app {

AssetTable::AssetTable(std::span<const AssetEntry> entries, const std::uint8_t* blob)
    : entries_(entries), blob_(blob) {}

// Binary search, so the entries must be sorted by path in string_view order, or existing files are
// missed. lower_bound stops at the first path not below the wanted one: "/b" among "/a" and "/c"
// lands on "/c", which the equality test turns into null.
const AssetEntry* AssetTable::find(std::string_view path) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                                   [](const AssetEntry& entry, std::string_view p) { return entry.path < p; });
  if (it == entries_.end() || it->path != path) return nullptr;
  return &*it;
}

// The offset and size are used as recorded, so the entry must belong to the same table as the
// blob.
std::span<const std::uint8_t> AssetTable::compressed(const AssetEntry& entry) const {
  return {blob_ + entry.offset, entry.compressed_size};
}

std::optional<std::vector<std::uint8_t>> AssetTable::decode(const AssetEntry& entry) const {
  std::vector<std::uint8_t> bytes(entry.size);
  // Holds the buffer capacity on the way in and the number of bytes written on the way out. A
  // stream that yields 90 bytes for a recorded 100 is refused by the size comparison below.
  std::size_t decoded = bytes.size();
  const auto stream = compressed(entry);
  // The output buffer has the recorded size: a stream that would not fit
  // fails rather than growing anything.
  const auto status = BrotliDecoderDecompress(stream.size(), stream.data(), &decoded, bytes.data());
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.size) return std::nullopt;
  return bytes;
}

// An unknown path and a failed decompression both give nullopt; call find first where the two must
// be told apart.
std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view path) const {
  const AssetEntry* entry = find(path);
  if (entry == nullptr) return std::nullopt;
  return decode(*entry);
}

}  // namespace kesto::app
