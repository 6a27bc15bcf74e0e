// The print commands end to end through kesto-invoke, against a private
// CUPS daemon whose queues send to loopback capture listeners, a stand-in
// PDF viewer, and servers that stall or break off.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "capture_listener.hpp"
#include "cups_daemon.hpp"
#include "invoke_session.hpp"
#include "print_test_data.hpp"

namespace kesto::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::CaptureListener;
using testing_support::CupsDaemon;
using testing_support::CupsJob;
using testing_support::InvokeSession;

// Checks the print commands by sending JSON calls through an InvokeSession and comparing both the
// answer and what came out at the far end. The environment map steers the program: TMPDIR and PATH
// lead into a folder made for the test, and CUPS_SERVER names the daemon, a proxy in front of it,
// or a port that gives no answer. With a daemon, a document travels from the session to a queue
// and on to a capture listener, so a test waits for deliveries or settled jobs before it compares
// bytes. Queues and the default printer are set up before the session starts.
constexpr int kJobCompleted = 9;
// Together with the completed state these are IPP job-state numbers, in which 7, 8 and 9 are all
// final. A cut-off job may end in either 7 or 8.
constexpr int kJobCanceled = 7;
constexpr int kJobAborted = 8;

using testing_support::as_text;
using testing_support::base64;
const auto pattern = testing_support::byte_pattern;

// Holds line feeds and bytes that are not valid UTF-8, so a text conversion on the way would show.
// The space after \xff also ends the hex escape; a hex letter there would be read as part of it.
const std::string kPdf = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n\x80\x81\xff binary\n%%EOF\n";

// A missing file gives an empty string and no exception, so the caller's comparison is what fails.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Uses EXPECT, so the test goes on after an unexpected success. The returned text is then empty
// and the caller's comparison fails too.
std::string error_of(const json& answer) {
  EXPECT_TRUE(answer.contains("error")) << answer.dump();
  return answer.value("error", "");
}
// The key is tested first because reading an absent key of a const json object through [] is
// undefined.
void expect_null(const json& answer) {
  EXPECT_TRUE(answer.contains("ok") && answer["ok"].is_null()) << answer.dump();
}

// Stands between the program and the daemon and breaks each connection off
// once the program has sent `limit` bytes through it: a print server that
// goes away in the middle of a document.
class BreakingProxy {
 public:
  // Binds to port 0 so that the kernel picks a free port, then reads the choice back with
  // getsockname. Parallel test runs therefore don't compete for a fixed port.
  BreakingProxy(std::uint16_t upstream, std::size_t limit) : upstream_(upstream), limit_(limit) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listen_fd_, 16);
    socklen_t length = sizeof address;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, once the socket listens and port_ is set. A client that connects before the
    // first accept waits in the backlog.
    thread_ = std::thread([this] { run(); });
  }
  // The order matters. shutdown wakes the thread blocked in accept4; joining it first means pumps_
  // can no longer grow while the loop walks it without a lock. The listening descriptor is closed
  // last, so its number can't be reused while the accept thread may still use it.
  ~BreakingProxy() {
    stop_ = true;
    shutdown(listen_fd_, SHUT_RDWR);
    thread_.join();
    for (auto& pump : pumps_) pump.join();
    close(listen_fd_);
  }
  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  static sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
  }
  // Gives every accepted connection a thread of its own. Until it is joined, this thread alone
  // touches pumps_, and a failed accept, such as the one the destructor provokes, ends it.
  void run() {
    while (!stop_) {
      const int client = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      pumps_.emplace_back([this, client] { pump(client); });
    }
  }
  void pump(int client) {
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(upstream_);
    if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      // Counted per connection and only from client to server. A new connection starts again at
      // zero, so a short request made after a break can still reach the daemon.
      std::size_t forwarded = 0;
      char buffer[16384];
      while (!stop_ && forwarded < limit_) {
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        // The 200 ms limit lets an idle connection notice stop_; with an endless wait the
        // destructor could hang in join.
        if (poll(fds, 2, 200) <= 0) continue;
        // Tests for any event, not just POLLIN, because a hang-up or error may be reported alone.
        // The recv below then returns 0 or less and ends the loop.
        if (fds[0].revents) {
          // Never reads past the limit, so the break falls on an exact byte. With a limit of 92160
          // and full 16384-byte reads, five reads make 81920 and the sixth may take just 10240.
          const ssize_t n = recv(client, buffer, std::min(sizeof buffer, limit_ - forwarded), 0);
          // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE and end the whole
          // test process. A short send counts as a break as well.
          if (n <= 0 || send(server, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) break;
          forwarded += static_cast<std::size_t>(n);
        }
        if (fds[1].revents) {
          // Answers from the daemon pass without being counted, so their size doesn't move the
          // breaking point.
          const ssize_t n = recv(server, buffer, sizeof buffer, 0);
          if (n <= 0 || send(client, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) break;
        }
      }
    }
    // Reached on the limit, on an error, on stop and on a failed connect alike, so both sides see
    // the connection end.
    close(server);
    close(client);
  }

  std::uint16_t upstream_;
  std::size_t limit_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  // Atomic because the destructor writes it while the accept thread and the pumps read it.
  std::atomic<bool> stop_ = false;
  std::thread thread_;
  std::vector<std::thread> pumps_;
};

// A folder of the test's own: HOME, XDG folders, TMPDIR and a bin folder.
class PrintCommands : public testing::Test {
 protected:
  PrintCommands() {
    static std::atomic<int> counter{0};
    // The process id keeps parallel test processes apart, the counter the fixtures within one
    // process. The remove_all below clears what an earlier process with the same id may have left.
    root_ = fs::temp_directory_path() / ("kesto-print-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(root_);
    for (const char* sub : {"home", "tmp", "bin"}) fs::create_directories(root_ / sub);
  }
  ~PrintCommands() override { fs::remove_all(root_); }

  // The bin folder comes first in PATH, so a script put there is found before a system program of
  // the same name. TMPDIR is the test's own, which lets temp_files() count exactly what the
  // program left.
  std::map<std::string, std::string> environment(const std::string& cups_server) const {
    return {{"HOME", (root_ / "home").string()},
            {"XDG_CONFIG_HOME", (root_ / "home" / "config").string()},
            {"XDG_DATA_HOME", (root_ / "home" / "data").string()},
            {"TMPDIR", (root_ / "tmp").string()},
            {"PATH", (root_ / "bin").string() + ":/usr/bin:/bin"},
            {"CUPS_SERVER", cups_server}};
  }
  // The directory order is unspecified, so callers may rely on the count or on what holds for
  // every file, not on positions.
  std::vector<fs::path> temp_files() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(root_ / "tmp")) files.push_back(entry.path());
    return files;
  }

  fs::path root_;
  mode_t user_umask_ = 022;
};

// A daemon with two raw queues, "alpha" and "beta", each sending to its own
// capture listener.
class PrintWithDaemon : public PrintCommands {
 protected:
  // The members are built before this body runs, so the daemon is there and both ports are known
  // when the queues are added.
  PrintWithDaemon() {
    cups_.add_queue("alpha", "socket://127.0.0.1:" + std::to_string(alpha_.port()));
    cups_.add_queue("beta", "socket://127.0.0.1:" + std::to_string(beta_.port()));
  }
  // Hides the base method of the same name, which is why the call inside must be qualified.
  std::map<std::string, std::string> environment() const { return PrintCommands::environment(cups_.server()); }

  CupsDaemon cups_;
  CaptureListener alpha_;
  CaptureListener beta_;
};

TEST_F(PrintWithDaemon, RawBytesArriveUnchangedAsAJobNamedKestoReceipt) {
  // The default differs from the queue named below, so a name that is wrongly ignored, or a blank
  // one wrongly resolved, shows up at the wrong listener.
  cups_.set_default("beta");
  InvokeSession session(environment());
  // The pattern adds i / 509 to i * 13 so that it doesn't simply repeat every 256 bytes. Byte
  // 65536 is 0 + 128 = 0x80 while byte 0 is 0x00, so sending the start again in place of the last
  // byte would be noticed.
  const auto receipt = pattern(65537);  // one slice of 64 KiB and one byte
  expect_null(session.call("print_escpos_raw", {{"printerName", "\talpha\t"}, {"data", receipt}}));
  // A name of spaces counts as no name and goes to the default queue, while the tabs around alpha
  // above are trimmed off.
  expect_null(session.call("print_escpos_raw", {{"printerName", "   "}, {"data", json::array({27, 64})}}));

  const auto at_alpha = alpha_.wait_for_deliveries(1, 20s);
  const auto at_beta = beta_.wait_for_deliveries(1, 20s);
  // ASSERT rather than EXPECT, because the indexing below needs the element to exist.
  ASSERT_EQ(at_alpha.size(), 1u);
  ASSERT_EQ(at_beta.size(), 1u);
  EXPECT_EQ(at_alpha[0], as_text(receipt));
  EXPECT_EQ(at_beta[0], "\x1b\x40");  // the default queue

  const auto jobs = cups_.settled_jobs();
  ASSERT_EQ(jobs.size(), 2u);
  for (const auto& job : jobs) {
    EXPECT_EQ(job.name, "Kesto Receipt");
    EXPECT_EQ(job.state, kJobCompleted);
  }
  // Compares the spooled copy as well as the delivered bytes. This relies on the job list starting
  // with the first job sent.
  EXPECT_EQ(cups_.spooled_document(jobs[0].id), as_text(receipt));
}

TEST_F(PrintWithDaemon, SpoolerRefusalsGiveTheirTexts) {
  cups_.add_queue("closed", "socket://127.0.0.1:" + std::to_string(alpha_.port()));
  cups_.reject_jobs("closed");
  cups_.add_queue("locked", "socket://127.0.0.1:" + std::to_string(alpha_.port()));
  cups_.require_password("locked");
  InvokeSession session(environment());
  const json data = json::array({1, 2, 3});
  // No default was set in this test, so an empty name has nothing to fall back on.
  EXPECT_EQ(error_of(session.call("print_escpos_raw", {{"printerName", ""}, {"data", data}})),
            "لم يتم تحديد طابعة ولا توجد طابعة افتراضية في النظام");
  EXPECT_EQ(error_of(session.call("print_escpos_raw", {{"printerName", "ghost"}, {"data", data}})),
            "تعذّر فتح الطابعة «ghost» عبر مدير طباعة ويندوز (CUPS error 1030)");  // client-error-not-found
  EXPECT_EQ(error_of(session.call("print_escpos_raw", {{"printerName", "closed"}, {"data", data}})),
            "تعذّر بدء مستند الطباعة في ويندوز (CUPS error 1286)");  // server-error-not-accepting-jobs
  // Never a password prompt that would hold the print.
  EXPECT_EQ(error_of(session.call("print_escpos_raw", {{"printerName", "locked"}, {"data", data}})),
            "تعذّر بدء مستند الطباعة في ويندوز (CUPS error 4096)");  // authentication canceled
  // Leaves printerName out altogether, which this command accepts; print_escpos_raw refuses a
  // missing key.
  const auto silent_default = session.call("print_pdf_native", {{"pdfBase64", base64(kPdf)}, {"silent", true}});
  EXPECT_EQ(error_of(silent_default),
            "تعذّر إرسال ملف PDF إلى طابعة ويندوز: لم يتم تحديد طابعة ولا توجد طابعة افتراضية في النظام");
  const auto silent_closed =
      session.call("print_pdf_native", {{"pdfBase64", base64(kPdf)}, {"printerName", "closed"}, {"silent", true}});
  EXPECT_TRUE(error_of(silent_closed).starts_with("فشلت طباعة PDF الصامتة في ويندوز: ")) << silent_closed.dump();
  // Each refusal must also leave no job behind, including those that come after the printer was
  // found.
  EXPECT_TRUE(cups_.jobs().empty());
}

TEST_F(PrintWithDaemon, SilentPdfGoesUnchangedToTheNamedAndTheDefaultQueue) {
  cups_.set_default("alpha");
  InvokeSession session(environment());
  expect_null(session.call("print_pdf_native",
                           {{"pdfBase64", "data:application/pdf;base64," + base64(kPdf)}, {"printerName", "beta"},
                            {"silent", true}}));
  // Null and a blank name both mean the default queue, so alpha gets two documents and beta one.
  expect_null(session.call("print_pdf_native", {{"pdfBase64", base64(kPdf)}, {"printerName", nullptr}, {"silent", true}}));
  expect_null(session.call("print_pdf_native", {{"pdfBase64", base64(kPdf)}, {"printerName", " "}, {"silent", true}}));
  const auto at_beta = beta_.wait_for_deliveries(1, 20s);
  const auto at_alpha = alpha_.wait_for_deliveries(2, 20s);
  ASSERT_EQ(at_beta.size(), 1u);
  ASSERT_EQ(at_alpha.size(), 2u);
  EXPECT_EQ(at_beta[0], kPdf);
  EXPECT_EQ(at_alpha[0], kPdf);
  EXPECT_EQ(at_alpha[1], kPdf);
  // Each document left its private file behind for a later sweep.
  const auto files = temp_files();
  ASSERT_EQ(files.size(), 3u);
  for (const auto& file : files) {
    EXPECT_EQ(read_file(file), kPdf);
    // Masks off the special bits and expects exactly 0600.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }
}

TEST_F(PrintWithDaemon, AServerThatBreaksOffDuringTheDocumentFailsThePrintAndCancelsTheJob) {
  const auto port = static_cast<std::uint16_t>(std::stoi(cups_.server().substr(cups_.server().rfind(':') + 1)));
  // Broken off while the program still writes, and (the document fitting in
  // the socket buffers) while it waits for the server's verdict on the end
  // of the document.
  const struct {
    std::size_t size;
    std::size_t limit;
  } cases[] = {{2 * 1024 * 1024, 256 * 1024}, {100 * 1024, 90 * 1024}};
  for (const auto& c : cases) {
    // Declared before the session, so it is destroyed after it and outlives the program's
    // connections.
    BreakingProxy proxy(port, c.limit);
    auto env = environment();
    env["CUPS_SERVER"] = proxy.server();
    InvokeSession session(env);
    const auto answer = session.call("print_escpos_raw", {{"printerName", "alpha"}, {"data", pattern(c.size)}});
    const std::string text = error_of(answer);
    // The error number is left open because it may depend on where the break is noticed; the fixed
    // text around it is checked.
    EXPECT_TRUE(text.starts_with("فشل إرسال البيانات الخام إلى الطابعة (CUPS error ")) << c.size << ": " << text;
    EXPECT_TRUE(text.ends_with(")")) << text;
  }
  // The half-sent jobs were cancelled: nothing printed, nothing left queued.
  const auto jobs = cups_.settled_jobs();
  ASSERT_EQ(jobs.size(), 2u);
  for (const auto& job : jobs) EXPECT_TRUE(job.state == kJobCanceled || job.state == kJobAborted) << job.state;
  // Gives a late delivery time to show itself. A count of zero then means the queue didn't even
  // connect to the printer.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(alpha_.accepted(), 0u);
}

TEST_F(PrintWithDaemon, PrinterListShowsEachQueueOnceInTheServersOrder) {
  // A capital letter sorts before small ones by byte value, so a list sorted that way would put
  // Kitchen-2 first and fail.
  cups_.add_queue("Kitchen-2", "socket://127.0.0.1:" + std::to_string(alpha_.port()));
  InvokeSession session(environment());
  // The extra parentheses keep the commas inside the braces from being read as macro arguments.
  EXPECT_EQ(session.call("list_system_printers", json::object()),
            (json{{"ok", json::array({"alpha", "beta", "Kitchen-2"})}}));
}

// Bad input gets its exact text and reaches no printer, socket or file.
TEST_F(PrintWithDaemon, BadInputTouchesNothing) {
  // With a working default and a real queue alpha, input that slipped past a check would end up as
  // a job or a delivery.
  cups_.set_default("alpha");
  InvokeSession session(environment());
  const std::string key = "invalid args `";
  // Some rows break two rules at once to fix the order of the checks: the printer name comes
  // before empty data and before Base64, and the host before the port. The name with a NUL is
  // built with an explicit length, or it would stop at "al". The upper-case "DATA:" isn't taken as
  // a prefix, so its colon, 0x3a, is reported as a bad character.
  const struct {
    const char* command;
    json args;
    // An empty text means that just the start of the answer is checked, not that no error is
    // expected.
    std::string expected;
  } cases[] = {
      {"print_escpos_raw", {{"data", {1}}}, "invalid args `printerName` for command `print_escpos_raw`: command print_escpos_raw missing required key printerName"},
      {"print_escpos_raw", {{"printerName", "alpha"}, {"data", {1, 256}}}, ""},
      {"print_escpos_raw", {{"printerName", "alpha"}, {"data", {-1}}}, ""},
      {"print_escpos_raw", {{"printerName", "alpha"}, {"data", {1.5}}}, ""},
      {"print_escpos_raw", {{"printerName", "alpha"}, {"data", "text"}}, ""},
      {"print_escpos_raw", {{"printerName", "alpha"}, {"data", json::array()}}, "لا توجد بيانات لإرسالها إلى الطابعة"},
      {"print_escpos_raw", {{"printerName", std::string("al\0pha", 6)}, {"data", {1}}}, "اسم الطابعة يحتوي على محارف غير صالحة"},
      {"print_escpos_raw", {{"printerName", "al\rpha"}, {"data", {1}}}, "اسم الطابعة يحتوي على محارف غير صالحة"},
      {"print_escpos_raw", {{"printerName", "al\npha"}, {"data", {1}}}, "اسم الطابعة يحتوي على محارف غير صالحة"},
      {"print_escpos_raw", {{"printerName", " -alpha"}, {"data", {1}}}, "اسم الطابعة غير صالح"},
      {"print_escpos_raw", {{"printerName", "-alpha"}, {"data", json::array()}}, "اسم الطابعة غير صالح"},
      {"print_escpos_tcp", {{"host", "127.0.0.1"}, {"port", 0}, {"data", {1}}}, "منفذ طابعة الشبكة غير صالح (1..=65535)"},
      {"print_escpos_tcp", {{"host", "127.0.0.1"}, {"port", 65536}, {"data", {1}}}, ""},
      {"print_escpos_tcp", {{"host", "127.0.0.1"}, {"port", 9100.5}, {"data", {1}}}, ""},
      {"print_escpos_tcp", {{"host", "bad_host"}, {"port", 0}, {"data", {1}}}, "عنوان طابعة الشبكة غير صالح"},
      {"print_escpos_tcp", {{"host", "1.2.3"}, {"port", 9100}, {"data", {1}}}, "عنوان طابعة الشبكة غير صالح"},
      {"print_escpos_tcp", {{"host", "a..b"}, {"port", 9100}, {"data", {1}}}, "عنوان طابعة الشبكة غير صالح"},
      {"print_escpos_tcp", {{"host", "127.0.0.1"}, {"port", 9100}, {"data", json::array()}}, "لا توجد بيانات لإرسالها إلى الطابعة"},
      {"print_pdf_native", {{"pdfBase64", "JVBERi0="}}, "invalid args `silent` for command `print_pdf_native`: command print_pdf_native missing required key silent"},
      {"print_pdf_native", {{"pdfBase64", "JVBE*i0="}, {"printerName", "a\nb"}, {"silent", true}}, "اسم الطابعة يحتوي على محارف غير صالحة"},
      {"print_pdf_native", {{"pdfBase64", "JVBE*i0="}, {"silent", true}}, "ترميز Base64 يحتوي على محرف غير صالح: 0x2a"},
      {"print_pdf_native", {{"pdfBase64", "JVBERg=="}, {"silent", false}}, "بيانات ملف PDF غير صالحة (ترويسة PDF مفقودة)"},
      {"print_pdf_native", {{"pdfBase64", "JVBERi0"}, {"silent", false}}, "ترميز Base64 غير صالح: الطول غير مطابق"},
      {"print_pdf_native", {{"pdfBase64", "JV=ERi0="}, {"silent", true}}, "ترميز Base64 غير صالح: موضع الحشو خاطئ"},
      {"print_pdf_native", {{"pdfBase64", "JVBERi=A"}, {"silent", true}}, "ترميز Base64 غير صالح: بيانات بعد الحشو"},
      {"print_pdf_native", {{"pdfBase64", "DATA:application/pdf;base64,JVBERi0="}, {"silent", true}}, "ترميز Base64 يحتوي على محرف غير صالح: 0x3a"},
      {"print_pdf_native", {{"pdfBase64", "data:application/pdf;base64,"}, {"silent", true}}, "بيانات ملف PDF غير صالحة (ترويسة PDF مفقودة)"},
  };
  // All rows share one session, so the program must also keep answering after each refusal.
  for (const auto& c : cases) {
    const std::string text = error_of(session.call(c.command, c.args));
    if (c.expected.empty()) {
      // The shell's argument reader: the key and the command, then its cause.
      EXPECT_TRUE(text.starts_with(key)) << c.args.dump() << " -> " << text;
    } else {
      EXPECT_EQ(text, c.expected) << c.args.dump();
    }
  }
  EXPECT_TRUE(cups_.jobs().empty());
  EXPECT_TRUE(temp_files().empty());
  EXPECT_EQ(alpha_.accepted(), 0u);
}

TEST_F(PrintCommands, ViewerGetsTheAbsolutePathOfAPrivateFileAndTheUsersUmask) {
  const auto record = root_ / "viewer-record";
  {
    // The inner block closes the script before it is run; until then its text may be unflushed,
    // and Linux refuses to execute a file open for writing.
    std::ofstream script(root_ / "bin" / "xdg-open");
    // Writes the four facts to a .part file, copies the PDF, and renames the .part file last. Once
    // the record exists, both files are therefore complete.
    script << "#!/bin/sh\n{ echo \"$#\"; echo \"$1\"; stat -c %a \"$1\"; umask; } > \"" << record.string()
           << ".part\"\ncat \"$1\" > \"" << record.string() << ".pdf\"\nmv \"" << record.string() << ".part\" \""
           << record.string() << "\"\n";
  }
  fs::permissions(root_ / "bin" / "xdg-open", fs::perms(0755));
  // umask returns the old value, which is kept here so the test process can be put back once the
  // session has inherited 027.
  user_umask_ = ::umask(027);  // what kesto-invoke starts with
  InvokeSession session(environment("127.0.0.1:1"));
  ::umask(user_umask_);
  // From here on the field holds the value the viewer is expected to report, no longer the saved
  // one.
  user_umask_ = 027;
  expect_null(session.call("print_pdf_native", {{"pdfBase64", base64(kPdf)}, {"printerName", "ignored"}, {"silent", false}}));
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (!fs::exists(record) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(fs::exists(record));
  // The lines come in the order the script prints them: argument count, path, mode, umask.
  std::istringstream lines(read_file(record));
  std::string count, path, mode, viewer_umask;
  std::getline(lines, count);
  std::getline(lines, path);
  std::getline(lines, mode);
  std::getline(lines, viewer_umask);
  EXPECT_EQ(count, "1");
  EXPECT_TRUE(fs::path(path).is_absolute()) << path;
  EXPECT_EQ(fs::path(path).parent_path(), root_ / "tmp");
  EXPECT_EQ(mode, "600");
  // The program keeps its own files private; the viewer gets the user's
  // umask back (the one kesto-invoke was started with).
  char expected_umask[8];
  // The shell prints a umask with four digits, so 027 must be compared as "0027"; stat's %a above
  // gives "600" without a leading zero.
  std::snprintf(expected_umask, sizeof expected_umask, "%04o", static_cast<unsigned>(user_umask_));
  EXPECT_EQ(viewer_umask, expected_umask);
  EXPECT_EQ(read_file(record.string() + ".pdf"), kPdf);
  EXPECT_EQ(session.finish(), 0);
}

TEST_F(PrintCommands, WithoutAViewerThePrintGivesTheViewerText) {
  auto env = environment("127.0.0.1:1");
  // Leaves just the empty bin folder in PATH, so a viewer installed on the machine can't be found.
  env["PATH"] = (root_ / "bin").string();
  InvokeSession session(env);
  const auto answer = session.call("print_pdf_native", {{"pdfBase64", base64(kPdf)}, {"silent", false}});
  EXPECT_EQ(error_of(answer), "تعذّر فتح ملف PDF في عارض النظام: No such file or directory");
}

TEST_F(PrintCommands, AbsentOrStalledSpoolerAnswersWithinTheBound) {
  CaptureListener stalled({.mode = CaptureListener::Mode::never_read});
  // Nothing listens on this port, so connecting fails at once, while the stalled listener takes
  // the connection and never reads from it.
  const std::string absent = "127.0.0.1:" + std::to_string(testing_support::free_loopback_port());
  for (const std::string& server : {absent, "127.0.0.1:" + std::to_string(stalled.port())}) {
    InvokeSession session(environment(server));
    const auto started = std::chrono::steady_clock::now();
    // Listing treats an unreachable spooler as having no printers, whereas the print calls below
    // report an error.
    EXPECT_EQ(session.call("list_system_printers", json::object()), (json{{"ok", json::array()}})) << server;
    EXPECT_TRUE(error_of(session.call("print_escpos_raw", {{"printerName", "alpha"}, {"data", {1}}}))
                    .starts_with("تعذّر فتح الطابعة «alpha» عبر مدير طباعة ويندوز (CUPS error "));
    EXPECT_TRUE(error_of(session.call("print_escpos_raw", {{"printerName", ""}, {"data", {1}}}))
                    .starts_with("تعذّر قراءة الطابعة الافتراضية (CUPS error "));
    EXPECT_TRUE(error_of(session.call("print_pdf_native", {{"pdfBase64", base64(kPdf)}, {"silent", true}}))
                    .starts_with("تعذّر إرسال ملف PDF إلى طابعة ويندوز: "));
    // Four calls, each bounded by the spooler layer's time-outs.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4 * 11s) << server;
  }
}

}  // namespace
}  // namespace kesto::app
