#pragma once
// Runs a program with argv (no shell), a given environment and standard
// input, and collects its standard output and exit status.

#include <map>
#include <string>
#include <vector>

namespace kesto::app::testing_support {

struct ProcessResult {
  int exit_code = -1;
  std::string out;
};

// `environment` replaces the whole environment of the child.
ProcessResult run_process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                          const std::string& input);

}  // namespace kesto::app::testing_support
