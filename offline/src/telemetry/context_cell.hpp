#pragma once
// The published telemetry context with what the signal path of the crash
// hook needs ready-made, since it may neither allocate nor format.

#include <string>

#include "kesto/offline/telemetry/context.hpp"

namespace kesto::offline::telemetry {

struct ContextCell {
  TelemetryContext context;
  std::string data_dir;    // the folder as a C string
  std::string crash_file;  // the crash file's path as a C string
  // The end of a native_crash record from the version on:
  // ","version":"...","os":"...","arch":"..."}
  std::string record_tail;
};

// nullptr until the context is set.
const ContextCell* context_cell();

}  // namespace kesto::offline::telemetry
