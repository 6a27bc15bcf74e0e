#pragma once
// Text helpers shared by the native subsystems: Unicode white space, the
// folding of texts and phone numbers for matching, and the file-name check.

#include <string>
#include <string_view>

namespace kesto::core {

// True for the code points with the Unicode White_Space property.
bool is_unicode_white_space(char32_t code_point);

// `text` (UTF-8) without leading and trailing Unicode white space.
std::string_view trim_unicode_white_space(std::string_view text);

// True when `text` is well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF, no cut-off sequence.
bool is_valid_utf8(std::string_view text);

// `text` with every ill-formed UTF-8 sequence replaced by U+FFFD, safe to
// put into JSON.
std::string to_valid_utf8(std::string_view text);

// `text` under the full Unicode lower-case mapping of the whole text at once
// (root locale, so a capital sigma at the end of a word becomes final
// sigma). Ill-formed UTF-8 reads as U+FFFD.
std::string lower_case_text(std::string_view text);

// The code points of `text`, ill-formed bytes read as U+FFFD, and back.
std::u32string decode_utf8(std::string_view text);
std::string encode_utf8(std::u32string_view code_points);

// `text` folded for matching: each code point lower-cased on its own (full
// mapping, root locale), Arabic letter variants unified, Arabic marks and
// tatweel dropped, Arabic-Indic digits made ASCII, and every run of white
// space or punctuation (except $ + < = >) turned into one space, with none
// at either end. Ill-formed UTF-8 reads as U+FFFD.
std::string normalize_search_text(std::string_view text);

// `text` with each code point lower-cased on its own (full mapping, root
// locale), nothing else changed: codes and typed queries compared as they
// were entered. Ill-formed UTF-8 reads as U+FFFD.
std::string lower_case_code_points(std::string_view text);

// The digits of a phone number (Arabic-Indic digits as ASCII), without one
// international prefix of Palestine or Israel and without leading zeros, so
// that "+970 59-000-0000" and "059 000 0000" compare equal.
std::string normalize_phone_digits(std::string_view text);

// True when `name` holds a byte other than an ASCII letter, digit, "-", "."
// or "_"; false for the empty text.
bool contains_disallowed_name_char(std::string_view name);

}  // namespace kesto::core
