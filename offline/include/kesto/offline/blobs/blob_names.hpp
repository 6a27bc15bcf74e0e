#pragma once
// Which attachment ids and path segments the blob store accepts, and how an
// id becomes the stem of its file name.

#include <string>
#include <string_view>

#include "kesto/core/result.hpp"

namespace kesto::offline::blobs {

// An id may hold ":" (the web page joins a job's uuid and a field name with
// "::"); a path segment may not.
bool contains_disallowed_blob_id_char(std::string_view text);

// The id itself, or why it is refused: "invalid blob id length",
// "blob id must not have leading or trailing whitespace",
// "disallowed path characters in blob id: {id}" or
// "blob id must contain only [A-Za-z0-9._:-]: {id}".
Result<std::string> validate_blob_id(std::string_view id);

// One folder or file name of the store, checked like an id without ":".
// `label` ("tenant", "filename", "id") names the segment in the messages:
// "invalid blob {label} length",
// "blob {label} must not have leading or trailing whitespace",
// "disallowed path characters in blob {label}: {text}" or
// "blob {label} must contain only [A-Za-z0-9._-]: {text}".
Result<std::string> validate_blob_segment(std::string_view text, std::string_view label);

// The first 96 characters of the id, each ":" made "_".
std::string map_blob_id_chars(std::string_view id);

// The file name of an attachment without ".bin": the id itself when it holds
// no ":", else a readable prefix of it, "_" and 16 hexadecimal digits of its
// SHA-256 (so "a:b" and "a_b" stay apart). Failure: validate_blob_id's text.
Result<std::string> make_blob_file_stem(std::string_view id);

}  // namespace kesto::offline::blobs
