/*
 * Encodes bytes as padded base64 and decodes such text strictly. The decoder runs through the full
 * quads before the last one in a quick loop and reads the last on its own, the only place where
 * padding may stand. Missing padding and non-zero leftover bits are refused, so a given byte
 * string has just one text that decodes to it.
 */
#include "kesto/offline/db/base64.hpp"

#include <array>

namespace kesto::offline::db {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::uint8_t kNotInAlphabet = 0xFF;
constexpr char kPad = '=';

// Built at compile time, so decoding a character is a single look-up. Bytes outside the alphabet,
// '=' among them, keep 0xFF, whose top bit is not set in any real value (0 to 63).
constexpr std::array<std::uint8_t, 256> kSymbolValues = [] {
  std::array<std::uint8_t, 256> values{};
  values.fill(kNotInAlphabet);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return values;
}();

std::uint8_t symbol_value(char symbol) { return kSymbolValues[static_cast<unsigned char>(symbol)]; }

std::string invalid_symbol(std::size_t offset, char symbol) {
  return "Invalid symbol " + std::to_string(static_cast<unsigned char>(symbol)) + ", offset " +
         std::to_string(offset) + ".";
}

void append_bytes(std::string& out, std::uint32_t bits, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(static_cast<char>((bits >> (16 - 8 * i)) & 0xFF));
  }
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  // Each started group of 3 bytes takes 4 characters: 0 bytes give 0, 1 to 3 give 4, and 4 give 8.
  std::string out((bytes.size() + 2) / 3 * 4, '\0');
  char* next = out.data();
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    *next++ = kAlphabet[(n >> 18) & 63];
    *next++ = kAlphabet[(n >> 12) & 63];
    *next++ = kAlphabet[(n >> 6) & 63];
    *next++ = kAlphabet[n & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The missing bytes count as zero bits. A single byte 0x41 makes n 0x410000, whose first two
    // 6-bit groups are both 16, giving "QQ==".
    std::uint32_t n = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) n |= std::uint32_t{bytes[i + 1]} << 8;
    *next++ = kAlphabet[(n >> 18) & 63];
    *next++ = kAlphabet[(n >> 12) & 63];
    *next++ = rest == 2 ? kAlphabet[(n >> 6) & 63] : kPad;
    *next = kPad;
  }
  return out;
}

Result<std::string> base64_decode(std::string_view text) {
  const std::size_t length = text.size();
  const std::size_t remainder = length % 4;

  // A stray byte after the last full quad (a line end, say) is named first.
  if (remainder == 1 && text.back() != kPad && symbol_value(text.back()) == kNotInAlphabet) {
    return fail(invalid_symbol(length - 1, text.back()));
  }

  // Every quad but the last one holds four symbols; the last one (complete
  // or not) may carry padding and is read separately below.
  const std::size_t body = remainder != 0 ? length - remainder : (length >= 4 ? length - 4 : 0);
  std::string out;
  out.reserve(body / 4 * 3 + 2);
  out.resize(body / 4 * 3);
  char* next = out.data();
  for (std::size_t quad = 0; quad < body; quad += 4) {
    const std::uint8_t a = symbol_value(text[quad]);
    const std::uint8_t b = symbol_value(text[quad + 1]);
    const std::uint8_t c = symbol_value(text[quad + 2]);
    const std::uint8_t d = symbol_value(text[quad + 3]);
    // Symbol values are below 64, so one test covers all four.
    if ((a | b | c | d) & 0x80) {
      // The loop needs no end test: the check above has shown that one of these four symbols is
      // bad.
      for (std::size_t k = quad;; ++k) {
        if (symbol_value(text[k]) == kNotInAlphabet) return fail(invalid_symbol(k, text[k]));
      }
    }
    const std::uint32_t bits = std::uint32_t{a} << 18 | std::uint32_t{b} << 12 | std::uint32_t{c} << 6 | d;
    *next++ = static_cast<char>(bits >> 16);
    *next++ = static_cast<char>((bits >> 8) & 0xFF);
    *next++ = static_cast<char>(bits & 0xFF);
  }

  std::array<std::uint8_t, 4> values{};
  std::size_t symbols = 0;
  std::size_t pads = 0;
  std::size_t first_pad = 0;
  char last_symbol = 0;
  for (std::size_t k = body; k < length; ++k) {
    const char symbol = text[k];
    if (symbol == kPad) {
      // Padding may only follow two or three symbols of the quad.
      if (k - body < 2) return fail(invalid_symbol(k, symbol));
      if (pads == 0) first_pad = k;
      ++pads;
      continue;
    }
    // A symbol after padding puts the blame on the first pad: "QQ=Q" fails at offset 2, not 3.
    if (pads > 0) return fail(invalid_symbol(first_pad, kPad));
    const std::uint8_t value = symbol_value(symbol);
    if (value == kNotInAlphabet) return fail(invalid_symbol(k, symbol));
    last_symbol = symbol;
    values[symbols++] = value;
  }
  // One symbol alone holds 6 bits, less than a byte: "QUJDQ" fails with length 5. Empty text
  // passes and decodes to nothing.
  if (length != 0 && symbols < 2) return fail("Invalid input length: " + std::to_string(body + symbols));
  // Padding cannot be left out: "QQ" stops here with a sum of 2, while "QQ==" reaches 4.
  if ((pads + symbols) % 4 != 0) return fail("Invalid padding");

  // Two symbols carry one byte and three carry two; the bits beyond them
  // must be zero, or two texts would decode to the same bytes.
  const std::size_t tail_bytes = symbols * 6 / 8;
  const std::uint32_t bits = std::uint32_t{values[0]} << 18 | std::uint32_t{values[1]} << 12 |
                             std::uint32_t{values[2]} << 6 | std::uint32_t{values[3]};
  // For "QR==" the bits are 0x411000 and the mask is 0xFFFF, so the leftover 0x1000 is refused;
  // "QQ==" gives 0x410000 and decodes to 0x41. With four symbols the mask is 0.
  const std::uint32_t unused = (1u << (24 - 8 * tail_bytes)) - 1;
  if (symbols != 0 && (bits & unused) != 0) {
    return fail("Invalid last symbol " + std::to_string(static_cast<unsigned char>(last_symbol)) + ", offset " +
                std::to_string(body + symbols - 1) + ".");
  }
  append_bytes(out, bits, tail_bytes);
  return out;
}

}  // namespace kesto::offline::db
