/*
 * Checks attachment ids and path segments before they name a file, and turns an id into a file
 * stem. Both checks return the text unchanged or an error; they repair nothing.
 * make_blob_file_stem relies on the id check: a valid id without ":" is its own stem, while one
 * with ":" becomes a mapped, shortened prefix and part of its SHA-256 digest.
 */
#include "kesto/offline/blobs/blob_names.hpp"

#include <algorithm>

#include "kesto/core/sha256.hpp"
#include "kesto/core/text.hpp"

namespace kesto::offline::blobs {
namespace {

constexpr std::size_t kMaxNameBytes = 128;
// The longest hashed stem is 96 + 1 + 16 = 113 bytes, which keeps it within kMaxNameBytes.
constexpr std::size_t kStemPrefixBytes = 96;
constexpr std::size_t kStemHashDigits = 16;

bool is_ascii_alphanumeric(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool has_dot_path_form(std::string_view text) {
  return text.starts_with('.') || text.ends_with('.') || text.contains("..");
}

bool contains_any_of(std::string_view text, std::string_view bytes) {
  return text.find_first_of(bytes) != std::string_view::npos;
}

}  // namespace

bool contains_disallowed_blob_id_char(std::string_view text) {
  return !std::ranges::all_of(text, [](char c) { return is_ascii_alphanumeric(c) || c == '.' || c == '_' || c == ':' || c == '-'; });
}

Result<std::string> validate_blob_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxNameBytes) return fail("invalid blob id length");
  if (core::trim_unicode_white_space(id) != id) return fail("blob id must not have leading or trailing whitespace");
  // The explicit length 3 keeps the zero byte in the set; without it the view would end before
  // that byte.
  if (has_dot_path_form(id) || contains_any_of(id, std::string_view("/\\\0", 3))) {
    return fail("disallowed path characters in blob id: " + std::string(id));
  }
  if (contains_disallowed_blob_id_char(id)) return fail("blob id must contain only [A-Za-z0-9._:-]: " + std::string(id));
  return std::string(id);
}

Result<std::string> validate_blob_segment(std::string_view text, std::string_view label) {
  const std::string name(label);
  if (text.empty() || text.size() > kMaxNameBytes) return fail("invalid blob " + name + " length");
  if (core::trim_unicode_white_space(text) != text) {
    return fail("blob " + name + " must not have leading or trailing whitespace");
  }
  // ":" is refused here though an id may hold it, so such an id must go through
  // make_blob_file_stem first.
  if (has_dot_path_form(text) || contains_any_of(text, std::string_view("/\\:\0", 4))) {
    return fail("disallowed path characters in blob " + name + ": " + std::string(text));
  }
  if (core::contains_disallowed_name_char(text)) {
    return fail("blob " + name + " must contain only [A-Za-z0-9._-]: " + std::string(text));
  }
  return std::string(text);
}

std::string map_blob_id_chars(std::string_view id) {
  std::string mapped(id.substr(0, kStemPrefixBytes));
  std::ranges::replace(mapped, ':', '_');
  return mapped;
}

Result<std::string> make_blob_file_stem(std::string_view id) {
  auto valid = validate_blob_id(id);
  if (!valid) return valid;
  if (!id.contains(':')) return valid;
  // The digest covers the whole id, so it tells apart ids that the mapping or the 96-byte cut
  // makes alike: "a:b" gives "a_b_" and 16 digits, while "a_b" stays "a_b".
  const std::string digest = core::sha256_hex(id).substr(0, kStemHashDigits);
  std::string prefix = map_blob_id_chars(id);
  // The cut may leave a "." at the end, which a file name may not have.
  const std::size_t first = prefix.find_first_not_of('.');
  const std::size_t last = prefix.find_last_not_of('.');
  prefix = first == std::string::npos ? std::string() : prefix.substr(first, last - first + 1);
  return prefix + "_" + digest;
}

}  // namespace kesto::offline::blobs
