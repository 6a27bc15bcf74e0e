#pragma once
// Arabic text for devices that draw one character after another from left
// to right and shape nothing themselves (receipt printers): letters become
// their contextual presentation forms (with the lam-alef ligatures), marks
// are dropped, and each paragraph is put into visual order by the Unicode
// bidirectional algorithm.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kesto::core {

// The presentation forms of one letter; 0 where the letter has no such form.
struct ArabicLetterForms {
  char32_t isolated;
  char32_t final;
  char32_t initial;
  char32_t medial;
};

// The forms of a letter of the shaping table, or none for any other code point.
std::optional<ArabicLetterForms> arabic_letter_forms(char32_t code_point);

// False for the Arabic marks (harakat and Quranic signs) that shaping drops.
bool is_kept_code_point(char32_t code_point);

// The code points of UTF-8 `text` without the dropped marks.
std::vector<char32_t> decode_code_points_without_marks(std::string_view text);

// `text` in logical order with presentation forms and without marks.
std::string shape_arabic(std::string_view text);

// `text` in visual order, paragraph by paragraph, right-to-left runs reversed
// with their brackets mirrored and LRM/RLM removed.
std::string reorder_visual(std::string_view text);

// The whole conversion: trimmed of Unicode white space, then shaped and
// reordered unless it is all ASCII.
std::string shape_arabic_bidi(std::string_view text);

}  // namespace kesto::core
