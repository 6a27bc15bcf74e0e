#pragma once
// Runs a program with argv (no shell), a given environment and standard
// input, and collects its standard output and exit status. A program still
// running at the deadline is killed (exit code -1).

#include <chrono>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kesto::app::testing_support {

// Which of the child's streams the pipe from it carries; the other one is
// the test's own.
enum class Captured { standard_output, standard_error };

struct ProcessResult {
  int exit_code = -1;
  std::string out;
};

// `environment` replaces the whole environment of the child.
ProcessResult run_process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                          const std::string& input, std::chrono::seconds deadline = std::chrono::seconds(60),
                          Captured captured = Captured::standard_output);

// A started program with a pipe to its standard input and one from its
// standard output (or standard error).
struct PipedProcess {
  pid_t pid = -1;
  int to_child = -1;
  int from_child = -1;
};
PipedProcess start_piped_process(const std::vector<std::string>& argv,
                                 const std::map<std::string, std::string>& environment,
                                 Captured captured = Captured::standard_output);

// Starts a program with its output discarded; the caller waits for it.
pid_t start_process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment);

// Its exit code, or -1 when it is still running at the deadline (then killed).
int wait_process(pid_t pid, std::chrono::seconds deadline);

}  // namespace kesto::app::testing_support
