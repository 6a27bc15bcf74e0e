// Visual reordering with ICU's implementation of the Unicode bidirectional
// algorithm. ICU works in UTF-16: right-to-left runs are reversed by code
// point so that surrogate pairs (emoji) stay intact.

#include <memory>

#include <unicode/ubidi.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "kesto/core/arabic_shaping.hpp"
#include "utf8.hpp"

namespace kesto::core {

namespace {

// Lets the smart pointer release ICU's C objects with ubidi_close; unique_ptr skips the deleter
// for a null pointer.
struct BidiCloser {
  void operator()(UBiDi* bidi) const { ubidi_close(bidi); }
};
using BidiPtr = std::unique_ptr<UBiDi, BidiCloser>;

// These two marks still steer the ordering because ICU sees them in the text; they are dropped
// only when a run is written out.
constexpr char32_t left_to_right_mark = 0x200E;
constexpr char32_t right_to_left_mark = 0x200F;

// Used for right-to-left runs only: reversing "(ab)" by itself gives ")ba(", and swapping each
// bracket restores "(ba)". A character outside the listed pairs keeps its shape.
char32_t mirrored(char32_t c) {
  switch (c) {
    case '(': return ')';
    case ')': return '(';
    case '<': return '>';
    case '>': return '<';
    case '[': return ']';
    case ']': return '[';
    case '{': return '}';
    case '}': return '{';
    case 0x00AB: return 0x00BB;
    case 0x00BB: return 0x00AB;
    case 0x2039: return 0x203A;
    case 0x203A: return 0x2039;
    default: return c;
  }
}

void append_kept(std::string& out, char32_t c) {
  if (c != left_to_right_mark && c != right_to_left_mark) detail::append_utf8(out, c);
}

// Positions are UTF-16 units in the whole text, not in the paragraph. The backward walk takes a
// surrogate pair as one code point.
void append_run(std::string& out, const std::u16string& text, std::int32_t start, std::int32_t length, bool rtl) {
  if (rtl) {
    for (std::int32_t i = start + length; i > start;) {
      UChar32 c;
      U16_PREV(text.data(), start, i, c);
      append_kept(out, mirrored(static_cast<char32_t>(c)));
    }
  } else {
    for (std::int32_t i = start; i < start + length;) {
      UChar32 c;
      U16_NEXT(text.data(), i, start + length, c);
      append_kept(out, static_cast<char32_t>(c));
    }
  }
}

std::u16string to_utf16(std::string_view text) {
  std::u16string utf16(text.size(), u'\0');  // never more units than bytes
  std::int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(utf16.data(), static_cast<std::int32_t>(utf16.size()), &length, text.data(),
                       static_cast<std::int32_t>(text.size()), static_cast<UChar32>(detail::replacement_character),
                       nullptr, &status);
  // A text that fills the buffer exactly, as ASCII does, leaves no room for a terminator; ICU
  // reports that as a warning, which still counts as success.
  utf16.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
  return utf16;
}

}  // namespace

std::string reorder_visual(std::string_view text) {
  const std::u16string utf16 = to_utf16(text);
  const auto length = static_cast<std::int32_t>(utf16.size());
  UErrorCode status = U_ZERO_ERROR;
  BidiPtr paragraphs(ubidi_openSized(length, 0, &status));
  BidiPtr line(ubidi_open());
  // A default level: each paragraph takes the direction of its first strong
  // character, left-to-right when it has none.
  ubidi_setPara(paragraphs.get(), utf16.data(), length, UBIDI_DEFAULT_LTR, nullptr, &status);
  // ICU calls do nothing once status holds a failure, so this one check also covers
  // ubidi_openSized. ubidi_open reports no status, hence the null test.
  if (U_FAILURE(status) || !line) return std::string(text);

  std::string out;
  out.reserve(text.size());
  const std::int32_t count = ubidi_countParagraphs(paragraphs.get());
  for (std::int32_t p = 0; p < count; ++p) {
    // Written before the empty-paragraph check below, so "a\n\nb" keeps both breaks, while the
    // final break of "abc\n" starts no further paragraph and is lost.
    if (p > 0) out.push_back('\n');
    std::int32_t start = 0, limit = 0;
    ubidi_getParagraphByIndex(paragraphs.get(), p, &start, &limit, nullptr, &status);
    // ICU counts the separator as part of its paragraph; left in, it would be ordered with the
    // runs and doubled by the break written above.
    if (limit > start && utf16[static_cast<std::size_t>(limit - 1)] == u'\n') --limit;
    if (U_FAILURE(status) || limit <= start) continue;

    ubidi_setLine(paragraphs.get(), start, limit, line.get(), &status);
    const std::int32_t runs = ubidi_countRuns(line.get(), &status);
    for (std::int32_t r = 0; U_SUCCESS(status) && r < runs; ++r) {
      std::int32_t run_start = 0, run_length = 0;
      const UBiDiDirection direction = ubidi_getVisualRun(line.get(), r, &run_start, &run_length);
      // Run positions count from the start of the line: in "abc\nxyz" the second paragraph starts
      // at 4, so its run at 0 begins at unit 4.
      append_run(out, utf16, start + run_start, run_length, direction == UBIDI_RTL);
    }
  }
  return out;
}

}  // namespace kesto::core
