/*
 * Runs a real cupsd for print tests and reads back what it was sent. The constructor writes two
 * configuration files under a fresh temporary root, starts the process and returns once an IPP
 * request is answered, so the other methods can count on a listening server. Queue changes go
 * through the command-line tools, while job lists come over a new IPP connection per call and
 * document bytes come straight from the spool folder. The root path, server address and pid fixed
 * at construction tie these routes together; the destructor stops the process before deleting the
 * tree.
 */
#include "cups_daemon.hpp"

#include <cups/cups.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "capture_listener.hpp"
#include "subprocess.hpp"

namespace kesto::app::testing_support {
namespace {

using namespace std::chrono_literals;

void write_file(const std::filesystem::path& path, const std::string& text) {
  // The temporary stream closes at the end of this statement, so the text is on disk before cupsd
  // is started on it.
  std::ofstream(path) << text;
}

// Sends a real request, because a successful connect alone would not show that the daemon handles
// IPP. Whatever status the response carries counts as an answer.
bool answers_ipp(const std::string& server) {
  const auto colon = server.rfind(':');
  http_t* http = httpConnect2(server.substr(0, colon).c_str(), std::stoi(server.substr(colon + 1)), nullptr, AF_INET,
                              HTTP_ENCRYPTION_NEVER, 1, 500, nullptr);
  if (http == nullptr) return false;
  // A callback result of 0 tells libcups to give up after the 2 seconds instead of waiting on.
  httpSetTimeout(http, 2.0, [](http_t*, void*) { return 0; }, nullptr);
  // cupsDoRequest frees the request, so the response is what remains to delete; ippDelete accepts
  // null.
  ipp_t* response = cupsDoRequest(http, ippNewRequest(IPP_OP_CUPS_GET_PRINTERS), "/");
  const bool answered = response != nullptr;
  ippDelete(response);
  httpClose(http);
  return answered;
}

}  // namespace

CupsDaemon::CupsDaemon() {
  static std::atomic<int> counter{0};
  root_ = std::filesystem::temp_directory_path() /
          ("kesto-cupsd-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  // The pid and counter keep live instances apart, but a pid can be reused, so a leftover folder
  // of the same name is cleared first.
  std::filesystem::remove_all(root_);
  for (const char* sub : {"spool", "tmp", "cache", "state", "log"}) std::filesystem::create_directories(root_ / sub);
  // The daemon's backends run as lp and must reach the spool.
  std::filesystem::permissions(root_, std::filesystem::perms(0755));

  const std::string dir = root_.string();
  write_file(root_ / "cups-files.conf",
             "ServerRoot " + dir + "\nRequestRoot " + dir + "/spool\nTempDir " + dir + "/tmp\nCacheDir " + dir +
                 "/cache\nStateDir " + dir + "/state\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                 "AccessLog " + dir + "/log/access_log\nErrorLog " + dir + "/log/error_log\nPageLog " + dir +
                 "/log/page_log\nUser lp\nGroup lp\nSystemGroup root\nFileDevice No\n");
  const std::uint16_t port = free_loopback_port();
  server_ = "127.0.0.1:" + std::to_string(port);
  // The Preserve lines keep finished jobs and their files for jobs() and spooled_document(), and
  // MaxJobs 0 lifts the limit on kept jobs.
  write_file(root_ / "cupsd.conf",
             "Listen " + server_ +
                 "\nBrowsing No\nBrowseLocalProtocols none\nDefaultAuthType None\nWebInterface No\nLogLevel warn\n"
                 "PreserveJobFiles Yes\nPreserveJobHistory Yes\nMaxJobs 0\n"
                 "<Location />\nOrder allow,deny\nAllow from 127.0.0.1\n</Location>\n"
                 "<Policy default>\nJobPrivateAccess all\nJobPrivateValues none\n<Limit All>\nOrder deny,allow\n</Limit>\n"
                 "</Policy>\nDefaultPolicy default\n"
                 // Jobs on a queue with this policy need a user name and password.
                 "<Policy password>\nJobPrivateAccess all\nJobPrivateValues none\n"
                 "<Limit Create-Job Print-Job Send-Document>\nAuthType Basic\nRequire valid-user\n</Limit>\n"
                 "<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n");
  // With -f cupsd stays in the foreground, so this pid is the daemon itself, which the waitpid
  // below and the destructor depend on.
  pid_ = start_process({KESTO_CUPSD, "-f", "-c", dir + "/cupsd.conf", "-s", dir + "/cups-files.conf"},
                       {{"PATH", "/usr/sbin:/usr/bin:/bin"}});
  const auto until = std::chrono::steady_clock::now() + 15s;
  while (!answers_ipp(server_)) {
    int status = 0;
    // WNOHANG yields 0 while the daemon runs and its pid once it has exited, so a refused
    // configuration ends the wait at once rather than after 15 seconds.
    if (std::chrono::steady_clock::now() > until || waitpid(pid_, &status, WNOHANG) == pid_) {
      throw std::runtime_error("cupsd did not start on " + server_);
    }
    std::this_thread::sleep_for(50ms);
  }
}

CupsDaemon::~CupsDaemon() {
  // The guard matters because kill with -1 would signal every process the user may reach.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    wait_process(pid_, std::chrono::seconds(10));  // kills it at the deadline
  }
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void CupsDaemon::run_tool(const std::vector<std::string>& argv) const {
  // CUPS_SERVER steers the tools to this daemon instead of the system's, and HOME keeps them away
  // from the user's own CUPS settings.
  const auto result = run_process(argv, {{"CUPS_SERVER", server_}, {"HOME", root_.string()}}, "", 20s);
  if (result.exit_code != 0) throw std::runtime_error(argv[0] + " failed: " + result.out);
}

void CupsDaemon::add_queue(const std::string& name, const std::string& device) {
  // The -E must follow -p: there it enables the queue and accepts jobs, while before it would ask
  // for encryption.
  run_tool({KESTO_LPADMIN, "-p", name, "-v", device, "-E"});
}
void CupsDaemon::set_default(const std::string& name) { run_tool({KESTO_LPADMIN, "-d", name}); }
void CupsDaemon::require_password(const std::string& name) {
  run_tool({KESTO_LPADMIN, "-p", name, "-o", "printer-op-policy=password"});
}
void CupsDaemon::reject_jobs(const std::string& name) { run_tool({KESTO_CUPSREJECT, name}); }

std::vector<CupsJob> CupsDaemon::jobs() const {
  std::vector<CupsJob> found;
  const auto colon = server_.rfind(':');
  http_t* http = httpConnect2(server_.substr(0, colon).c_str(), std::stoi(server_.substr(colon + 1)), nullptr, AF_INET,
                              HTTP_ENCRYPTION_NEVER, 1, 2000, nullptr);
  if (http == nullptr) throw std::runtime_error("cupsd not reachable");
  httpSetTimeout(http, 5.0, [](http_t*, void*) { return 0; }, nullptr);
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
  const char* wanted[] = {"job-id", "job-name", "job-state"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
  ipp_t* response = cupsDoRequest(http, request, "/");
  CupsJob job;
  // The response is one flat list in which a nameless separator stands between groups. The leading
  // operation attributes set no job-id, so id 0 means there is nothing to store yet.
  for (ipp_attribute_t* a = response ? ippFirstAttribute(response) : nullptr; a; a = ippNextAttribute(response)) {
    const char* name = ippGetName(a);
    if (name == nullptr) {
      if (job.id != 0) found.push_back(job);
      job = {};
      continue;
    }
    const std::string_view key(name);
    if (key == "job-id") job.id = ippGetInteger(a, 0);
    if (key == "job-name") job.name = ippGetString(a, 0, nullptr);
    if (key == "job-state") job.state = ippGetInteger(a, 0);
  }
  // No separator follows the last job, so it is stored here.
  if (job.id != 0) found.push_back(job);
  ippDelete(response);
  // The daemon drops a finished job's attributes from its job list after a
  // while; asked about the job itself, it reads them back from its history.
  for (auto& listed : found) {
    if (!listed.name.empty()) continue;
    // Reuses the open connection. Without an answer the name stays empty, which settled_jobs()
    // takes as not ready.
    ipp_t* ask = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(ask, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
    ippAddInteger(ask, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", listed.id);
    ippAddString(ask, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-name");
    ipp_t* answer = cupsDoRequest(http, ask, "/");
    if (ipp_attribute_t* name = answer ? ippFindAttribute(answer, "job-name", IPP_TAG_ZERO) : nullptr)
      listed.name = ippGetString(name, 0, nullptr);
    ippDelete(answer);
  }
  httpClose(http);
  return found;
}

// States 3 to 5 (pending, held, processing) count as busy, 6 and above as settled. An empty list
// is settled at once, so submit the job first; at the deadline the list is returned as it stands,
// without an exception.
std::vector<CupsJob> CupsDaemon::settled_jobs() const {
  const auto until = std::chrono::steady_clock::now() + 20s;
  for (;;) {
    auto found = jobs();
    bool busy = false;
    // Right after a job ends the daemon may answer its state before it has
    // loaded the job's other attributes again: wait for the name too.
    for (const auto& job : found) busy = busy || job.state < IPP_JSTATE_STOPPED || job.name.empty();
    if (!busy || std::chrono::steady_clock::now() > until) return found;
    std::this_thread::sleep_for(100ms);
  }
}

std::string CupsDaemon::spooled_document(int job) const {
  char name[32];
  // Job 7 gives d00007-001. If the file cannot be opened, the result is an empty string.
  std::snprintf(name, sizeof name, "d%05d-001", job);
  std::ifstream in(root_ / "spool" / name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace kesto::app::testing_support
