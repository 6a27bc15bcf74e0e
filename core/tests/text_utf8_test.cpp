#include <string_view>

#include <gtest/gtest.h>

#include "kesto/core/text.hpp"

namespace kesto::core {
namespace {

TEST(IsValidUtf8, AcceptsWellFormedSequencesOnly) {
  const struct {
    std::string_view bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"\xD9\x83\xD8\xB3\xD8\xAA\xD9\x88", true},  // Arabic
      {"\xF0\x9F\x98\x80", true},                  // U+1F600
      {"\xF4\x8F\xBF\xBF", true},                  // U+10FFFF
      {"\x80", false},
      {"\xC0\xAF", false},                         // overlong "/"
      {"\xE0\x80\xAF", false},                     // overlong "/"
      {"\xED\xA0\x80", false},                     // a surrogate
      {"\xF4\x90\x80\x80", false},                 // above U+10FFFF
      {"\xE2\x82", false},                         // cut short
      {"a\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

}  // namespace
}  // namespace kesto::core
