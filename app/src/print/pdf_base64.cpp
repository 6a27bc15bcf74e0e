/*
 * Turns Base64 text into bytes and accepts them only if they start like a PDF. The text is
 * trimmed, loses an optional data URL prefix and its inner white space, and is then decoded four
 * characters at a time through a lookup table built at compile time. A failure at any step returns
 * a message and no bytes.
 */
#include "print/pdf_base64.hpp"

#include <array>
#include <string>

#include "kesto/core/hex.hpp"
#include "kesto/core/text.hpp"

namespace kesto::app::print {
namespace {

constexpr std::string_view kDataUrlPrefix = "data:application/pdf;base64,";
constexpr std::string_view kMissingHeader = "بيانات ملف PDF غير صالحة (ترويسة PDF مفقودة)";
constexpr std::int8_t kNotInAlphabet = -1;

constexpr std::array<std::int8_t, 256> make_alphabet() {
  std::array<std::int8_t, 256> table{};
  table.fill(kNotInAlphabet);
  constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // The cast to unsigned char keeps the index in 0 to 255 where char is signed. "A" maps to 0 and
  // "/" to 63.
  for (std::size_t i = 0; i < letters.size(); ++i) table[static_cast<unsigned char>(letters[i])] = static_cast<std::int8_t>(i);
  return table;
}
constexpr auto kAlphabet = make_alphabet();

bool is_dropped_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string invalid_character(unsigned char byte) {
  return "ترميز Base64 يحتوي على محرف غير صالح: 0x" + core::hex_lower(std::span(&byte, 1));
}

}  // namespace

Result<std::vector<std::uint8_t>> decode_pdf_base64(std::string_view text) {
  // Trimming comes first because the prefix is matched only at the very start, and
  // case-sensitively.
  text = core::trim_unicode_white_space(text);
  if (text.starts_with(kDataUrlPrefix)) text.remove_prefix(kDataUrlPrefix.size());

  std::string packed;
  packed.reserve(text.size());
  for (const char c : text) {
    if (!is_dropped_space(c)) packed += c;
  }
  if (packed.empty()) return fail(std::string(kMissingHeader));
  if (packed.size() % 4 != 0) return fail("ترميز Base64 غير صالح: الطول غير مطابق");

  std::vector<std::uint8_t> out;
  out.reserve(packed.size() / 4 * 3);
  // The subtraction cannot wrap: the checks above leave at least four characters.
  const std::size_t last_group = packed.size() - 4;
  for (std::size_t group = 0; group < packed.size(); group += 4) {
    std::uint32_t bits = 0;
    int padding = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const auto byte = static_cast<unsigned char>(packed[group + i]);
      if (byte == '=') {
        // Padding may fill only the last two places of the last group. "JVBERi0=" has one, so it
        // gives 3 + 2 = 5 bytes, exactly "%PDF-".
        if (group != last_group || i < 2) return fail("ترميز Base64 غير صالح: موضع الحشو خاطئ");
        ++padding;
        // The zero bits keep the earlier characters at their places in the 24-bit group.
        bits <<= 6;
        continue;
      }
      if (padding > 0) return fail("ترميز Base64 غير صالح: بيانات بعد الحشو");
      const std::int8_t value = kAlphabet[byte];
      if (value == kNotInAlphabet) return fail(invalid_character(byte));
      bits = (bits << 6) | static_cast<std::uint32_t>(value);
    }
    // Each cast keeps the low 8 bits: "JVBE" packs to 0x255044 and comes out as 0x25, 0x50, 0x44.
    out.push_back(static_cast<std::uint8_t>(bits >> 16));
    if (padding < 2) out.push_back(static_cast<std::uint8_t>(bits >> 8));
    if (padding < 1) out.push_back(static_cast<std::uint8_t>(bits));
  }

  constexpr std::string_view header = "%PDF-";
  if (out.size() < header.size() || !std::equal(header.begin(), header.end(), out.begin())) {
    return fail(std::string(kMissingHeader));
  }
  return out;
}

}  // namespace kesto::app::print
