/*
 * Tests how a request path is turned into a file, a content type and a body, using a small asset
 * table built in memory. FixtureTable compresses each file with Brotli into one blob and records
 * where it lies; serve_asset then looks up, decompresses and labels it. The table of cases covers
 * the lookup rules, and the tests after it cover damaged and empty streams and the choice of
 * content type. The fixture owns the bytes that its table points into, so it has to stay alive
 * while the table is used.
 */
#include "assets/asset_server.hpp"

#include <map>
#include <string>

#include <brotli/encode.h>
#include <gtest/gtest.h>

namespace kesto::app {
namespace {

// A small table compressed the way the packer does it.
class FixtureTable {
 public:
  explicit FixtureTable(const std::map<std::string, std::string>& files) {
    for (const auto& [path, content] : files) {
      std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(content.size()) + 16);
      // Goes in as the room available and comes back as the number of bytes written, which is why
      // the entry and the copy into the blob both use it.
      std::size_t size = out.size();
      BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                            reinterpret_cast<const std::uint8_t*>(content.data()), &size, out.data());
      paths_.push_back(path);
      // The offset is the blob's size before this stream is appended, so the entry has to be made
      // before the insert. If the first stream takes 20 bytes, the second entry starts at 20.
      entries_.push_back(AssetEntry{{}, blob_.size(), size, content.size()});
      blob_.insert(blob_.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size));
    }
    // Filled in once paths_ has stopped growing, since push_back can move the strings and would
    // leave a view of one dangling.
    for (std::size_t i = 0; i < entries_.size(); ++i) entries_[i].path = paths_[i];
  }
  AssetTable table() const { return AssetTable(entries_, blob_.data()); }
  // Writable, so that a test can make an entry disagree with its stream.
  std::vector<AssetEntry>& entries() { return entries_; }

 private:
  std::vector<std::string> paths_;
  std::vector<AssetEntry> entries_;
  std::vector<std::uint8_t> blob_;
};

// Starts with the real PNG signature, so that the type can be recognised from the content alone.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest-of-image";
const std::string kWoff2 = "wOF2\x00\x01rest";

// The icon's length is given explicitly because its first byte is zero, which would otherwise end
// the text at once. The about and docs pages are there for requests that leave out .html or
// /index.html.
const std::map<std::string, std::string> kFiles = {
    {"/about.html", "<p>about</p>"},
    {"/assets/banks/bop.png", kPng},
    {"/assets/fonts/amiri.json", R"({"Amiri-Regular.ttf":"AAEAAA"})"},
    {"/assets/fonts/plex/OFL.txt", "SIL Open Font License"},
    {"/chunk-EMPTY001.js", ""},
    {"/docs/index.html", "<p>docs</p>"},
    {"/favicon.ico", std::string("\x00\x00\x01\x00", 4)},
    {"/fonts/tajawal-400.woff2", kWoff2},
    {"/index.html", "<!doctype html><html lang=\"ar\" dir=\"rtl\">"},
    {"/kesto-icon.svg", "<svg/>"},
    {"/main-ABCDEFGH.js", "console.log(1)"},
    {"/manifest.webmanifest", R"({"name":"كستو"})"},
    {"/styles-ABCDEFGH.css", "body{}"},
};

struct ServeCase {
  const char* request;
  const char* served_path;
  const char* content_type;
};

// GoogleTest finds this by its name and signature and shows the request when a case fails, where
// it would otherwise dump the raw bytes of the struct.
void PrintTo(const ServeCase& c, std::ostream* os) { *os << c.request; }

class ServingRules : public testing::TestWithParam<ServeCase> {};

TEST_P(ServingRules, ServesTheRightFileWithItsType) {
  const FixtureTable fixture(kFiles);
  const auto table = fixture.table();
  const auto& c = GetParam();
  const ServedAsset served = serve_asset(table, c.request);
  EXPECT_EQ(served.path, c.served_path);
  EXPECT_EQ(served.content_type, c.content_type);
  // The expected body is looked up by the served path, so a case must name a key of kFiles; at
  // throws for anything else.
  const std::string& expected = kFiles.at(c.served_path);
  EXPECT_EQ(std::string(served.body.begin(), served.body.end()), expected);
}

// Cases are named by index because request paths contain slashes and other characters that
// GoogleTest does not accept in test names.
INSTANTIATE_TEST_SUITE_P(
    Table, ServingRules,
    testing::Values(
        // the entry page: root, empty path, its own name, any unknown route
        ServeCase{"/", "/index.html", "text/html"},
        ServeCase{"", "/index.html", "text/html"},
        ServeCase{"/index.html", "/index.html", "text/html"},
        ServeCase{"/settings/print", "/index.html", "text/html"},
        ServeCase{"/products/new?tab=2", "/index.html", "text/html"},
        ServeCase{"/INDEX.HTML", "/index.html", "text/html"},
        ServeCase{"/assets", "/index.html", "text/html"},
        ServeCase{"/assets/", "/index.html", "text/html"},
        ServeCase{"/index", "/index.html", "text/html"},
        // the other three forms
        ServeCase{"/about", "/about.html", "text/html"},
        ServeCase{"/docs", "/docs/index.html", "text/html"},
        // a trailing "/" is kept as given, so no form matches
        ServeCase{"/docs/", "/index.html", "text/html"},
        // the query string and fragment are ignored
        ServeCase{"/kesto-icon.svg?v=kesto", "/kesto-icon.svg", "image/svg+xml"},
        ServeCase{"/favicon.ico?v=kesto", "/favicon.ico", "image/vnd.microsoft.icon"},
        ServeCase{"/main-ABCDEFGH.js#x", "/main-ABCDEFGH.js", "text/javascript"},
        // extensions, then content, then the generic type
        ServeCase{"/styles-ABCDEFGH.css", "/styles-ABCDEFGH.css", "text/css"},
        ServeCase{"/assets/fonts/amiri.json", "/assets/fonts/amiri.json", "application/json"},
        ServeCase{"/assets/banks/bop.png", "/assets/banks/bop.png", "image/png"},
        ServeCase{"/fonts/tajawal-400.woff2", "/fonts/tajawal-400.woff2", "font/woff2"},
        ServeCase{"/assets/fonts/plex/OFL.txt", "/assets/fonts/plex/OFL.txt", "application/octet-stream"},
        ServeCase{"/manifest.webmanifest", "/manifest.webmanifest", "application/octet-stream"},
        // an empty script is an empty script, not an error
        ServeCase{"/chunk-EMPTY001.js", "/chunk-EMPTY001.js", "text/javascript"}),
    [](const testing::TestParamInfo<ServeCase>& info) { return "request" + std::to_string(info.index); });

TEST(AssetTable, AStreamThatDoesNotDecodeToItsSizeGivesNothing) {
  FixtureTable fixture(std::map<std::string, std::string>{{"/a.js", "abcdef"}});
  // The stream still decodes to 6 bytes while the entry now claims 7. The result has to be nothing
  // at all, not the shorter content.
  fixture.entries()[0].size += 1;
  EXPECT_EQ(fixture.table().get("/a.js"), std::nullopt);
  EXPECT_EQ(fixture.table().get("/missing.js"), std::nullopt);
}

TEST(AssetTable, EmptyFileIsOneShortStream) {
  const FixtureTable fixture(std::map<std::string, std::string>{{"/chunk-EMPTY001.js", ""}});
  const auto table = fixture.table();
  // Brotli writes one byte even for empty input, so an empty file still has a stream. The value
  // below is present with size 0, unlike a path that is not in the table, which gives nullopt.
  EXPECT_EQ(table.compressed(table.entries()[0]).size(), 1u);
  EXPECT_EQ(table.get("/chunk-EMPTY001.js").value().size(), 0u);
}

TEST(ContentType, SniffsOnlyWhenTheExtensionSaysNothing) {
  const std::vector<std::uint8_t> png(kPng.begin(), kPng.end());
  // The same PNG bytes three ways: a known extension wins over the content, an unknown one lets
  // the content decide, and with neither to go by the generic type is left.
  EXPECT_EQ(content_type_for("/x.js", png), "text/javascript");
  EXPECT_EQ(content_type_for("/x.bin", png), "image/png");
  EXPECT_EQ(content_type_for("/x", {}), "application/octet-stream");
}

}  // namespace
}  // namespace kesto::app
