#include "kesto/core/text.hpp"

#include <array>
#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "utf8.hpp"

namespace kesto::core {
namespace {

using detail::append_utf8;
using detail::next_code_point;

bool is_arabic_indic_digit(char32_t c) { return c >= 0x0660 && c <= 0x0669; }

char arabic_indic_to_ascii(char32_t c) { return static_cast<char>('0' + (c - 0x0660)); }

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

// ASCII space and punctuation other than $ + < = >, and the en and em dash.
bool is_punctuation_separator(char32_t c) {
  if (c == ' ' || c == 0x2013 || c == 0x2014) return true;
  const bool ascii_punctuation =
      (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
  return ascii_punctuation && c != '$' && c != '+' && c != '<' && c != '=' && c != '>';
}

// Harakat, tanween, shadda, sukun and the other marks of the Arabic block,
// tatweel and the superscript alef: they do not change what a word matches.
bool is_dropped_arabic_mark(char32_t c) { return (c >= 0x064B && c <= 0x065F) || c == 0x0640 || c == 0x0670; }

// The letter a variant is matched as: alef forms to alef, waw and yeh with
// hamza to waw and yeh, alef maksura to yeh, teh marbuta to heh.
char32_t unify_arabic_letter(char32_t c) {
  switch (c) {
    case 0x0622:
    case 0x0623:
    case 0x0625:
    case 0x0671:
      return 0x0627;
    case 0x0624:
      return 0x0648;
    case 0x0626:
    case 0x0649:
      return 0x064A;
    case 0x0629:
      return 0x0647;
    default:
      return c;
  }
}

// Full lower-case mapping of one code point in the root locale, without
// context (so a final capital sigma becomes σ, and İ becomes i + U+0307).
// Writes up to three code points to `out` and answers how many.
std::size_t lower_case(char32_t c, std::array<char32_t, 4>& out) {
  if (c < 0x80) {
    out[0] = (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    return 1;
  }
  if (!u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CHANGES_WHEN_LOWERCASED)) {
    out[0] = c;
    return 1;
  }
  std::array<UChar, U16_MAX_LENGTH> source{};
  std::int32_t source_length = 0;
  U16_APPEND_UNSAFE(source.data(), source_length, static_cast<UChar32>(c));
  std::array<UChar, 8> lowered{};
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t lowered_length = u_strToLower(lowered.data(), static_cast<std::int32_t>(lowered.size()),
                                                   source.data(), source_length, "", &status);
  if (U_FAILURE(status)) {
    out[0] = c;
    return 1;
  }
  std::size_t count = 0;
  for (std::int32_t i = 0; i < lowered_length && count < out.size();) {
    UChar32 unit;
    U16_NEXT(lowered.data(), i, lowered_length, unit);
    out[count++] = static_cast<char32_t>(unit);
  }
  return count;
}

}  // namespace

bool is_unicode_white_space(char32_t code_point) {
  if (code_point < 0x80) return code_point == ' ' || (code_point >= '\t' && code_point <= '\r');
  return u_isUWhiteSpace(static_cast<UChar32>(code_point));
}

std::string_view trim_unicode_white_space(std::string_view text) {
  // Inwards from both ends, so that the middle of a long text is never
  // decoded. White space decodes the same either way; ill-formed bytes are
  // never white space.
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_unicode_white_space(next_code_point(text, next))) break;
    begin = next;
  }
  const std::string_view rest = text.substr(begin);
  std::size_t end = rest.size();
  while (end > 0) {
    std::size_t previous = end;
    if (!is_unicode_white_space(detail::previous_code_point(rest, previous))) break;
    end = previous;
  }
  return rest.substr(0, end);
}

bool is_valid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int64_t>(text.size());
  for (std::int64_t index = 0; index < length;) {
    UChar32 c;
    U8_NEXT(bytes, index, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t index = 0; index < text.size();) append_utf8(out, next_code_point(text, index));
  return out;
}

std::string lower_case_text(std::string_view text) {
  bool ascii = true;
  for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    return out;
  }
  std::u16string source;
  source.reserve(text.size());
  for (std::size_t index = 0; index < text.size();) {
    const auto c = static_cast<UChar32>(next_code_point(text, index));
    if (c <= 0xFFFF) {
      source.push_back(static_cast<char16_t>(c));
    } else {
      source.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
      source.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
    }
  }
  const auto source_length = static_cast<std::int32_t>(source.size());
  // Lower-casing grows a text by at most three times its length (one code
  // unit can map to three).
  std::u16string lowered(source.size() * 3 + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t lowered_length =
      u_strToLower(lowered.data(), static_cast<std::int32_t>(lowered.size()), source.data(), source_length, "", &status);
  if (U_FAILURE(status)) return to_valid_utf8(text);
  std::string out;
  out.reserve(static_cast<std::size_t>(lowered_length));
  for (std::int32_t i = 0; i < lowered_length;) {
    UChar32 unit;
    U16_NEXT(lowered.data(), i, lowered_length, unit);
    append_utf8(out, static_cast<char32_t>(unit));
  }
  return out;
}

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t index = 0; index < text.size();) out.push_back(next_code_point(text, index));
  return out;
}

std::string encode_utf8(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size() * 2);
  for (char32_t c : code_points) append_utf8(out, c);
  return out;
}

std::string normalize_search_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::array<char32_t, 4> lowered{};
  for (std::size_t index = 0; index < text.size();) {
    const std::size_t count = lower_case(next_code_point(text, index), lowered);
    for (std::size_t i = 0; i < count; ++i) {
      const char32_t c = lowered[i];
      if (is_dropped_arabic_mark(c)) continue;
      if (is_arabic_indic_digit(c)) {
        out.push_back(arabic_indic_to_ascii(c));
      } else if (is_punctuation_separator(c) || is_unicode_white_space(c)) {
        // Runs of separators collapse to one space; none at the start.
        if (!out.empty() && out.back() != ' ') out.push_back(' ');
      } else {
        append_utf8(out, unify_arabic_letter(c));
      }
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string lower_case_code_points(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::array<char32_t, 4> lowered{};
  for (std::size_t index = 0; index < text.size();) {
    const std::size_t count = lower_case(next_code_point(text, index), lowered);
    for (std::size_t i = 0; i < count; ++i) append_utf8(out, lowered[i]);
  }
  return out;
}

std::string normalize_phone_digits(std::string_view text) {
  std::string digits;
  for (std::size_t index = 0; index < text.size();) {
    const char32_t c = next_code_point(text, index);
    if (is_ascii_digit(c)) {
      digits.push_back(static_cast<char>(c));
    } else if (is_arabic_indic_digit(c)) {
      digits.push_back(arabic_indic_to_ascii(c));
    }
  }
  std::string_view rest = digits;
  // At most one international prefix, tested in this order.
  if (rest.size() >= 5) {
    for (std::string_view prefix : {"00970", "970", "00972", "972"}) {
      if (rest.starts_with(prefix)) {
        rest.remove_prefix(prefix.size());
        break;
      }
    }
  } else if (rest.size() >= 3 && (rest.starts_with("970") || rest.starts_with("972"))) {
    rest.remove_prefix(3);
  }
  while (!rest.empty() && rest.front() == '0') rest.remove_prefix(1);
  return std::string(rest);
}

bool contains_disallowed_name_char(std::string_view name) {
  for (char c : name) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '.' || c == '_';
    if (!allowed) return true;
  }
  return false;
}

}  // namespace kesto::core
