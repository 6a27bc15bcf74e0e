#pragma once
// The append to the crash file, in async-signal-safe calls only, so that
// the crash hook's signal path and every other writer share it.

#include <cstddef>

namespace kesto::offline::telemetry {

// Creates each missing folder of `path` (a NUL-terminated folder path);
// false when the folder does not exist afterwards.
bool make_folders_signal_safe(const char* path);

// Appends `size` bytes (the record and its line feed) to the file at
// `path`, created when missing, after a line feed when the file's last byte
// is not one. Failures are ignored.
void append_to_crash_file(const char* path, const char* line, std::size_t size);

}  // namespace kesto::offline::telemetry
