// The table compiled into the program holds exactly the files of the web
// build it was packed from, byte for byte.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <gtest/gtest.h>

#include "assets/asset_table.hpp"

namespace kesto::app {
namespace {

namespace fs = std::filesystem;

TEST(EmbeddedAssets, EveryFileOfTheBuildComesBackByteIdentical) {
  const fs::path folder = KESTO_EMBEDDED_WEB_DIR;
  const AssetTable table = embedded_asset_table();
  std::set<std::string> on_disk;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    if (!item.is_regular_file()) continue;
    const std::string path = "/" + fs::relative(item.path(), folder).generic_string();
    on_disk.insert(path);
    std::ifstream in(item.path(), std::ios::binary);
    const std::vector<std::uint8_t> expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto got = table.get(path);
    ASSERT_TRUE(got.has_value()) << path;
    EXPECT_TRUE(*got == expected) << path;
  }
  std::set<std::string> in_table;
  for (const auto& entry : table.entries()) in_table.insert(std::string(entry.path));
  EXPECT_EQ(in_table, on_disk);
  EXPECT_TRUE(in_table.contains("/index.html"));
}

TEST(EmbeddedAssets, PathsAreSortedUniqueAndRooted) {
  const auto entries = embedded_asset_table().entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_TRUE(entries[i].path.starts_with('/')) << entries[i].path;
    if (i > 0) EXPECT_LT(entries[i - 1].path, entries[i].path);
  }
}

}  // namespace
}  // namespace kesto::app
