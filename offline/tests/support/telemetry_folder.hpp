#pragma once
// The telemetry context is set once per process: every test that needs it
// sets it to this one data folder, made fresh for the process and removed
// when it ends, so that the tests also run together in one process.

#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "kesto/offline/telemetry/context.hpp"

namespace kesto::offline::testing {

inline const std::filesystem::path& telemetry_test_folder() {
  struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("kesto-telemetry-test-" + std::to_string(::getpid()));
    Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder;
  return folder.path;
}

// Sets the process's context to the test folder (a no-op once set).
inline void init_test_telemetry_context() {
  telemetry::init_telemetry_context(telemetry_test_folder(), "1.1.38");
}

}  // namespace kesto::offline::testing
