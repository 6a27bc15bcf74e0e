/*
 * Turns logical-order Arabic text into joined letter shapes ready for printing in visual order.
 * shape_arabic_bidi drives the work: it trims the text, returns pure ASCII as it is, and passes
 * the rest through shape_arabic and then reorder_visual. shape_arabic first decodes without marks,
 * then groups the code points into units, and last picks a form for each unit from its two
 * neighbours. The constant tables at the top supply the forms, and nothing is modified between
 * calls.
 */
#include "kesto/core/arabic_shaping.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#include "kesto/core/text.hpp"
#include "utf8.hpp"

namespace kesto::core {

namespace {

constexpr char32_t hamza = 0x0621;
constexpr char32_t lam = 0x0644;

// A regular letter: its isolated form and, at the next code points, the
// final form (right-joining, 2 forms) and the initial and medial forms
// (dual-joining, 4 forms).
struct LetterRow {
  char32_t letter;
  char32_t isolated;
  int forms;
};

constexpr LetterRow letter_rows[] = {
    {0x0622, 0xFE81, 2}, {0x0623, 0xFE83, 2}, {0x0624, 0xFE85, 2}, {0x0625, 0xFE87, 2}, {0x0626, 0xFE89, 4},
    {0x0627, 0xFE8D, 2}, {0x0628, 0xFE8F, 4}, {0x0629, 0xFE93, 2}, {0x062A, 0xFE95, 4}, {0x062B, 0xFE99, 4},
    {0x062C, 0xFE9D, 4}, {0x062D, 0xFEA1, 4}, {0x062E, 0xFEA5, 4}, {0x062F, 0xFEA9, 2}, {0x0630, 0xFEAB, 2},
    {0x0631, 0xFEAD, 2}, {0x0632, 0xFEAF, 2}, {0x0633, 0xFEB1, 4}, {0x0634, 0xFEB5, 4}, {0x0635, 0xFEB9, 4},
    {0x0636, 0xFEBD, 4}, {0x0637, 0xFEC1, 4}, {0x0638, 0xFEC5, 4}, {0x0639, 0xFEC9, 4}, {0x063A, 0xFECD, 4},
    {0x0641, 0xFED1, 4}, {0x0642, 0xFED5, 4}, {0x0643, 0xFED9, 4}, {0x0644, 0xFEDD, 4}, {0x0645, 0xFEE1, 4},
    {0x0646, 0xFEE5, 4}, {0x0647, 0xFEE9, 4}, {0x0648, 0xFEED, 2}, {0x0649, 0xFEEF, 2}, {0x064A, 0xFEF1, 4},
    {0x067E, 0xFB56, 4}, {0x0686, 0xFB7A, 4}, {0x0698, 0xFB8A, 2}, {0x06A9, 0xFB8E, 4}, {0x06AF, 0xFB92, 4},
    {0x06CC, 0xFBFC, 4},
};

// The rows indexed by code point, for a lookup per character.
constexpr char32_t first_letter = 0x0621;
constexpr char32_t last_letter = 0x06CC;

// Built at compile time, with a null slot for every code point that has no row. A new row outside
// first_letter to last_letter would index past the array, so those bounds must move with the
// table.
constexpr auto letter_index = [] {
  std::array<const LetterRow*, last_letter - first_letter + 1> index{};
  for (const auto& row : letter_rows) index[row.letter - first_letter] = &row;
  return index;
}();

// Lam followed by one of these alefs is one ligature with two forms.
struct LamAlef {
  char32_t alef;
  char32_t isolated;
  char32_t final;
};

constexpr LamAlef lam_alefs[] = {
    {0x0622, 0xFEF5, 0xFEF6}, {0x0623, 0xFEF7, 0xFEF8}, {0x0625, 0xFEF9, 0xFEFA}, {0x0627, 0xFEFB, 0xFEFC}};

const LamAlef* find_lam_alef(char32_t alef) {
  for (const auto& row : lam_alefs) {
    if (row.alef == alef) return &row;
  }
  return nullptr;
}

// One shaping unit: a letter, or a lam-alef ligature.
struct Unit {
  char32_t code_point;
  // Null for a single code point. When it is set, forms stays empty and the unit stands for two
  // code points.
  const LamAlef* ligature;
  std::optional<ArabicLetterForms> forms;
};

bool is_ascii(std::string_view text) {
  // Tests eight bytes at once for a set high bit; memcpy avoids an unaligned read. For 11 bytes,
  // one chunk is tested here and the last three bytes below.
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t chunk;
    std::memcpy(&chunk, text.data() + i, sizeof chunk);
    if ((chunk & 0x8080808080808080ULL) != 0) return false;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::optional<ArabicLetterForms> arabic_letter_forms(char32_t code_point) {
  if (code_point == hamza) return ArabicLetterForms{0xFE80, 0xFE80, 0, 0};
  // Tatweel and the zero width joiner join on both sides and stay as they are.
  if (code_point == 0x0640 || code_point == 0x200D) {
    return ArabicLetterForms{code_point, code_point, code_point, code_point};
  }
  if (code_point < first_letter || code_point > last_letter) return std::nullopt;
  const LetterRow* row = letter_index[code_point - first_letter];
  if (!row) return std::nullopt;
  const char32_t iso = row->isolated;
  // Beh (0x0628) gives FE8F, FE90, FE91, FE92; alef (0x0627) gives FE8D and FE8E, with 0 for the
  // two forms it lacks.
  return row->forms == 4 ? ArabicLetterForms{iso, iso + 1, iso + 2, iso + 3} : ArabicLetterForms{iso, iso + 1, 0, 0};
}

bool is_kept_code_point(char32_t c) {
  const auto in = [c](char32_t first, char32_t last) { return c >= first && c <= last; };
  return !(in(0x0610, 0x061A) || in(0x064B, 0x065F) || c == 0x0670 || in(0x06D6, 0x06DC) || in(0x06DF, 0x06E4) ||
           c == 0x06E7 || c == 0x06E8 || in(0x06EA, 0x06ED));
}

std::vector<char32_t> decode_code_points_without_marks(std::string_view text) {
  std::vector<char32_t> code_points;
  code_points.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = detail::next_code_point(text, i);
    if (is_kept_code_point(c)) code_points.push_back(c);
  }
  return code_points;
}

std::string shape_arabic(std::string_view text) {
  // Marks go before pairing, since one left between two letters would hide them from each other
  // and prevent a ligature or a join.
  const std::vector<char32_t> code_points = decode_code_points_without_marks(text);

  std::vector<Unit> units;
  units.reserve(code_points.size());
  for (std::size_t i = 0; i < code_points.size(); ++i) {
    const LamAlef* ligature =
        code_points[i] == lam && i + 1 < code_points.size() ? find_lam_alef(code_points[i + 1]) : nullptr;
    if (ligature) {
      units.push_back({lam, ligature, std::nullopt});
      // The alef is already part of the ligature, so it must not become a unit of its own.
      ++i;
    } else {
      units.push_back({code_points[i], nullptr, arabic_letter_forms(code_points[i])});
    }
  }

  std::string shaped;
  shaped.reserve(text.size() + 16);
  for (std::size_t i = 0; i < units.size(); ++i) {
    const Unit& unit = units[i];
    const Unit* previous = i > 0 ? &units[i - 1] : nullptr;
    const Unit* next = i + 1 < units.size() ? &units[i + 1] : nullptr;
    // A ligature ends in alef, which never joins onward; likewise a letter without an initial form
    // cannot connect to what follows it.
    const bool joins_before = previous && !previous->ligature && previous->code_point != hamza && previous->forms &&
                              previous->forms->initial != 0;
    // Hamza needs its own test here because it has a forms entry, yet does not join.
    const bool joins_after = next && (next->ligature || (next->code_point != hamza && next->forms));

    char32_t out = unit.code_point;
    if (unit.ligature) {
      out = joins_before ? unit.ligature->final : unit.ligature->isolated;
    } else if (unit.forms) {
      const ArabicLetterForms& forms = *unit.forms;
      if (joins_before) {
        // Beh, alef, beh comes out as initial FE91, final FE8E (alef has no medial form) and
        // isolated FE8F, because alef does not join onward.
        out = joins_after && forms.medial != 0 ? forms.medial : forms.final;
      } else {
        out = joins_after && forms.initial != 0 ? forms.initial : forms.isolated;
      }
    }
    detail::append_utf8(shaped, out);
  }
  return shaped;
}

std::string shape_arabic_bidi(std::string_view text) {
  const std::string_view trimmed = trim_unicode_white_space(text);
  if (trimmed.empty()) return {};
  if (is_ascii(trimmed)) return std::string(trimmed);
  // Shaping has to come first: it reads neighbours in logical order, which reordering changes.
  return reorder_visual(shape_arabic(trimmed));
}

}  // namespace kesto::core
