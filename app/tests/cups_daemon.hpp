#pragma once
// A private CUPS daemon for a test: `cupsd -f` with its own configuration
// and spool under a temporary folder, listening on a free loopback port, no
// browsing, no authentication; stopped by its pid.

#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kesto::app::testing_support {

struct CupsJob {
  int id = 0;
  std::string name;
  int state = 0;  // IPP job-state: 3 pending ... 7 canceled, 8 aborted, 9 completed
};

class CupsDaemon {
 public:
  CupsDaemon();
  ~CupsDaemon();
  CupsDaemon(const CupsDaemon&) = delete;
  CupsDaemon& operator=(const CupsDaemon&) = delete;

  // "127.0.0.1:PORT", for CUPS_SERVER.
  const std::string& server() const { return server_; }

  // A raw queue sending its jobs to `device` (socket://127.0.0.1:PORT).
  void add_queue(const std::string& name, const std::string& device);
  void set_default(const std::string& name);
  void reject_jobs(const std::string& name);
  // Jobs on the queue then need a user name and password.
  void require_password(const std::string& name);

  // Every job the daemon knows, completed ones included.
  std::vector<CupsJob> jobs() const;
  // Waits (at most 20 s) until no job is pending or processing and each
  // one reads back with its name.
  std::vector<CupsJob> settled_jobs() const;
  // The spooled copy of a job's first document (kept by PreserveJobFiles).
  std::string spooled_document(int job) const;

 private:
  void run_tool(const std::vector<std::string>& argv) const;

  std::filesystem::path root_;
  std::string server_;
  pid_t pid_ = -1;
};

}  // namespace kesto::app::testing_support
