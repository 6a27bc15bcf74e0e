// The shell around the page, in the real window: the windows the page
// opens, outside addresses, downloads, print requests and file choosers.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "subprocess.hpp"
#include "window/window_fixture.hpp"

namespace kesto::app {
namespace {

// The file's bytes as they are, since binary mode changes nothing. A file that cannot be opened
// gives an empty string rather than an exception, so a missing download shows up as a failed
// comparison.
std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A loopback web server of the test's own, on a free port: an outside
// page, replies with attachments, and replies that end early or stall.
class OutsideServer {
 public:
  // The routes are registered first, then the port is bound, and only then does the thread serve.
  // The wait at the end means that a constructed server already answers and that stop() in the
  // destructor finds it running.
  OutsideServer() {
    server_.Get("/page", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<!doctype html><title>outside</title><p>outside</p>", "text/html");
    });
    server_.Get("/attachment", [](const httplib::Request&, httplib::Response& res) {
      // The extended form of the header, percent-encoded UTF-8: it decodes to نسخة.json, the name
      // the download test looks for.
      res.set_header("Content-Disposition", "attachment; filename*=UTF-8''%D9%86%D8%B3%D8%AE%D8%A9.json");
      res.set_content(R"({"shop":"متجر كستو"})", "application/json");
    });
    server_.Get("/climbing", [](const httplib::Request&, httplib::Response& res) {
      // The name points one folder up. The download test expects it saved as plain `x` inside the
      // download folder.
      res.set_header("Content-Disposition", "attachment; filename=\"../x\"");
      res.set_content("climbing", "text/plain");
    });
    server_.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Disposition", "attachment; filename=\"broken.zip\"");
      // The reply promises 100,000 bytes. The first call, at offset 0, sends 100; the next comes
      // at offset 100 and returns false, which ends the reply 99,900 bytes short, so the client
      // can tell that the download is incomplete.
      res.set_content_provider(100000, "application/zip", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        if (offset > 0) return false;  // ends the reply early
        sink.write(std::string(100, 'b').data(), 100);
        return true;
      });
    });
    server_.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Disposition", "attachment; filename=\"stalled.zip\"");
      // After the first 1,000 of the promised 1,000,000 bytes, each call sleeps 50 ms, sends
      // nothing and returns true to be called again. The download therefore stays unfinished until
      // the client goes away or the server is being destroyed.
      res.set_content_provider(1000000, "application/zip",
                               [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset == 0) {
                                   sink.write(std::string(1000, 's').data(), 1000);
                                   return true;
                                 }
                                 std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                 return !stopping_ && sink.is_writable();
                               });
    });
    // Binding apart from listening makes the port known before the thread starts, so origin()
    // never has to wait for it.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The flag goes first: a stalled reply sees it after at most one 50 ms sleep and returns false,
  // which lets the server wind down. The join must follow, since destroying a thread that is still
  // joinable ends the process.
  ~OutsideServer() {
    stopping_ = true;
    server_.stop();
    thread_.join();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  std::thread thread_;
  // Written by the destructor and read by the handler of /stall on a server thread, hence atomic.
  std::atomic<bool> stopping_ = false;
  int port_ = 0;
};

// A loopback port nothing listens on: bound, read and closed again.
int closed_port() {
  // The address is zeroed, so the bind asks for port 0 and the kernel picks a free one.
  // getsockname then reads back which it was, in network byte order, and ntohs turns it into the
  // number for an address.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

// Adds to the window fixture a recorder for calls to the system browser and a view of the download
// folder. All of it lies under root_, so a test reads only what its own run left there.
class DesktopShellTest : public WindowTest {
 protected:
  // A stand-in xdg-open first on the PATH, noting the count and the first
  // of its arguments, one call a line.
  std::map<std::string, std::string> with_stand_in_browser(std::map<std::string, std::string> env) {
    const fs::path bin = root_ / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s %s\\n' \"$#\" \"$1\" >> '" << opened_log().string()
                                    << "'\n";
    chmod((bin / "xdg-open").c_str(), 0755);
    // In front of the old PATH, so this xdg-open is found before a real one while other programs
    // are still found. The map is the function's own copy; a test must use the returned one.
    env["PATH"] = bin.string() + ":" + env["PATH"];
    return env;
  }
  fs::path opened_log() const { return root_ / "opened.log"; }
  // The recorded calls, oldest first. Without a log, because nothing was opened, the list is
  // empty.
  std::vector<std::string> opened() const {
    std::vector<std::string> lines;
    std::ifstream in(opened_log());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  fs::path downloads() const { return root_ / "home" / "Downloads"; }
  // The error code form of the iterator makes a missing folder an empty set instead of an
  // exception. Being a set, the result compares with an expected one whatever order the folder is
  // read in.
  std::set<std::string> entries(const fs::path& folder) const {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.insert(entry.path().filename().string());
    return names;
  }
};

// The script opens and closes the windows and reports what it saw as JSON; the test checks that
// report and the trace of the run.
TEST_F(DesktopShellTest, ThePageOpensTheCustomerDisplayAsASecondWindow) {
  const HarnessRun r = run("windows.js", environment());
  ASSERT_EQ(r.exit_code, 0);
  // Ends the test when the script failed: the reads below go through a const json, where a missing
  // key has no defined result.
  ASSERT_TRUE(r.result.is_object() && !r.result.contains("harness_error")) << r.result.dump();
  const json& x = r.result;
  EXPECT_EQ(x["opened"], true);
  EXPECT_EQ(x["started"], true);

  // Its own window, of the asked size, titled by its page, with the bridge,
  // the opener, the same storage and channel, and its own listeners.
  ASSERT_EQ(x["windowsOpen"].size(), 2u) << x["windowsOpen"];
  const json& display = x["windowsOpen"][1];
  EXPECT_EQ(display["main"], false);
  EXPECT_EQ(display["width"], 1024);
  EXPECT_EQ(display["height"], 768);
  EXPECT_TRUE(display["title"].get<std::string>().ends_with("— كستو")) << display["title"];
  EXPECT_NE(display["title"], x["windowsOpen"][0]["title"]);
  EXPECT_TRUE(display["uri"].get<std::string>().starts_with("kesto://app/")) << display["uri"];
  EXPECT_EQ(x["second"]["desktop"], true);
  EXPECT_EQ(x["second"]["opener"], true);
  EXPECT_EQ(x["second"]["origin"], "kesto://app");
  EXPECT_EQ(x["second"]["storage"], "من النافذة الرئيسية");
  EXPECT_EQ(x["second"]["answer"], "من الشاشة الثانية");
  // The whole array is compared, so a message delivered twice fails as well as one that is lost or
  // altered.
  EXPECT_EQ(x["broadcast"], json::array({{{"mode", "cart"}, {"grandTotal", 1250}, {"storeName", "متجر كستو"}}}));
  // One entry for each window: an event heard twice, or by only one of them, breaks the equality.
  EXPECT_EQ(x["events"], json({{"main", {"to-all"}}, {"display", {"to-all"}}}));
  EXPECT_FALSE(keep_snapshot(root_ / "out" / "window-0.png", "opened-windows-main.png").empty());
  EXPECT_FALSE(keep_snapshot(root_ / "out" / "window-1.png", "opened-windows-customer-display.png").empty());

  // The same name again: that window, navigated and in front.
  EXPECT_EQ(x["sameWindow"], true);
  // Without this the check below would prove little: it shows that the second open moved the focus
  // from the main window to the other.
  EXPECT_EQ(x["mainActiveBefore"], true);
  ASSERT_EQ(x["afterSecondOpen"].size(), 2u);
  EXPECT_EQ(x["afterSecondOpen"][0]["active"], false);
  EXPECT_EQ(x["afterSecondOpen"][1]["active"], true);

  // Sizes that are not sizes give the default; a huge one fits the screen
  // (1600 x 1000 here), a name of 10,000 characters is just a name.
  ASSERT_EQ(x["oddSizes"].size(), 2u) << x["oddSizes"];
  // Each entry is a width and a height. The first has the default width and a height held to the
  // screen's 1000, the second a width held to 1600 and the default height.
  EXPECT_EQ(x["oddSizes"][0][0], 1024);
  EXPECT_LE(x["oddSizes"][0][1].get<int>(), 1000);
  EXPECT_LE(x["oddSizes"][1][0].get<int>(), 1600);
  EXPECT_EQ(x["oddSizes"][1][1], 768);
  for (const auto& [address, refused] : x["refused"].items()) EXPECT_EQ(refused, true) << address;
  // The two windows from before and the two of odd sizes make four, so no refused address added
  // one.
  EXPECT_EQ(x["afterRefused"], 4);

  // The page's close() closes its windows; closing `main` closes the last.
  EXPECT_EQ(x["closed"], true);
  EXPECT_EQ(x["leftOpen"], 2);
  EXPECT_NE(std::find(r.trace.begin(), r.trace.end(), "windows:left 0"), r.trace.end());
  // The exit must be the last line of the trace, so nothing is traced after it.
  EXPECT_EQ(r.trace.back(), "process:exit 0");
}

TEST_F(DesktopShellTest, OutsideAddressesGoToTheSystemBrowserAtMostTwiceASecond) {
  const OutsideServer server;
  // Holds `&`, `$(`, `)` and `;`, which a shell would act on. The log must show the address
  // unchanged, as one argument.
  const std::string whatsapp = "https://wa.me/970599000000?text=%D9%85%D8%B1%D8%AD%D8%A8%D8%A7%D9%8B&x=$(id);touch";
  // Nothing answers there, so a window that tried to load the address itself would lose its page.
  const std::string unreachable = "http://127.0.0.1:" + std::to_string(closed_port()) + "/backup";
  const HarnessRun r = run("outside.js", with_stand_in_browser(environment()),
                           {"whatsapp=" + whatsapp, "outsidePage=" + server.origin() + "/page",
                            "unreachable=" + unreachable});
  ASSERT_EQ(r.exit_code, 0);
  ASSERT_TRUE(r.result.is_object() && !r.result.contains("harness_error")) << r.result.dump();
  EXPECT_EQ(r.result["clicks"], 1);
  EXPECT_EQ(r.result["mainStayed"], true);
  EXPECT_EQ(r.result["unreachableStayed"], true);
  EXPECT_EQ(r.result["displayOrigin"], "kesto://app");
  EXPECT_EQ(r.result["windows"], 2);  // no window for any outside address
  // Each one argument; of the ten in a loop only the first.
  EXPECT_EQ(opened(), (std::vector<std::string>{
                          "1 " + whatsapp,
                          "1 https://example.com/loop/0",
                          "1 mailto:shop@example.com?subject=%D9%83%D8%B4%D9%81%20%D8%AD%D8%B3%D8%A7%D8%A8",
                          "1 " + server.origin() + "/page",
                          "1 " + unreachable,
                          "1 " + server.origin() + "/page?from=display",
                      }));
}

// The script downloads several files, some under a name already taken, some with awkward names and
// two that never finish. The test then compares the notices and the folder's whole content.
TEST_F(DesktopShellTest, DownloadsAreSavedUnderSafeUniqueNames) {
  const OutsideServer server;
  const HarnessRun r = run("downloads.js", with_stand_in_browser(environment()), {"server=" + server.origin()});
  ASSERT_EQ(r.exit_code, 0);
  ASSERT_TRUE(r.result.is_object() && !r.result.contains("harness_error")) << r.result.dump();
  const json& x = r.result;
  EXPECT_EQ(x["pageStayed"], true);
  EXPECT_EQ(x["csvNotice"], "حُفظ الملف «كشف_حساب_زبون (1).csv» في مجلد التنزيلات");
  EXPECT_FALSE(keep_snapshot(root_ / "out" / "download-notice.png", "download-notice.png").empty());
  // Its button opens the folder (and the notice goes).
  EXPECT_EQ(x["openFolder"], "clicked");
  EXPECT_EQ(x["noticeAfterClick"], "");
  // Also the only call in the whole run: no download was handed to the browser.
  EXPECT_EQ(opened(), std::vector<std::string>{"1 file://" + downloads().string()});
  EXPECT_EQ(x["attachmentNotice"], "حُفظ الملف «نسخة (1).json» في مجلد التنزيلات");
  EXPECT_EQ(x["brokenNotice"], "تعذّر تنزيل الملف «broken.zip»");
  EXPECT_EQ(x["stallStarted"], true);

  // The UTF-8 byte order mark in front must survive the saving. The literal is split after it so
  // that the last hex escape cannot run on into the text.
  const std::string csv = "\xEF\xBB\xBF" "الاسم,الرصيد\nزبون نقدي,12.50\n";
  const std::string pdf = "%PDF-1.4\n% كستو\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n";
  const auto names = entries(downloads());
  // Two CSV files, two PDFs, two JSON files, `x` and the two without a usable name make nine. A
  // leftover of the broken or the stalled download would make it more.
  EXPECT_EQ(names.size(), 9u) << json(names).dump();
  EXPECT_EQ(read_file(downloads() / "كشف_حساب_زبون.csv"), csv);
  EXPECT_EQ(read_file(downloads() / "كشف_حساب_زبون (1).csv"), csv);
  EXPECT_EQ(read_file(downloads() / "فاتورة.pdf"), pdf);
  EXPECT_EQ(read_file(downloads() / "فاتورة (1).pdf"), pdf);
  EXPECT_EQ(read_file(downloads() / "نسخة.json"), R"({"shop":"متجر كستو"})");
  EXPECT_EQ(read_file(downloads() / "نسخة (1).json"), R"({"shop":"متجر كستو"})");
  EXPECT_EQ(read_file(downloads() / "x"), "climbing");
  // Where `../x` would have landed, seen from home/Downloads.
  EXPECT_FALSE(fs::exists(root_ / "home" / "x"));
  // No name and a name of dots: saved under a plain visible name.
  int unnamed = 0;
  for (const auto& name : names) {
    EXPECT_FALSE(name.starts_with(".")) << name;
    const std::string body = read_file(downloads() / name);
    // The names given to these two are not fixed here, so they are recognised by their content.
    if (body == "no name" || body == "dots") ++unnamed;
    EXPECT_FALSE(name.starts_with("broken") || name.starts_with("stalled")) << name;
  }
  EXPECT_EQ(unnamed, 2);
}

// A plain file takes the folder's place. That fails for every user, even one whom permission bits
// would not stop.
TEST_F(DesktopShellTest, ADownloadFolderThatCannotBeWrittenIsTold) {
  fs::create_directories(root_ / "home");
  std::ofstream(root_ / "home" / "Downloads") << "not a folder";
  const HarnessRun r = run("download_refused.js", environment());
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.result["notice"], "تعذّر حفظ الملف «تصدير.csv»: لا يمكن الكتابة في مجلد التنزيلات");
  EXPECT_EQ(read_file(root_ / "home" / "Downloads"), "not a folder");
  // Nothing was saved beside the folder as a way out, and the file in its place is still there.
  EXPECT_EQ(entries(root_ / "home"), std::set<std::string>{"Downloads"});
}

TEST_F(DesktopShellTest, ABackupDownloadedFromTheSettingsLandsInTheDownloadFolderUnderAPlainName) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  testing_support::ShopServer shop;
  const auto env = environment();
  // The macro is needed because a failed ASSERT inside a helper leaves only the helper; it ends
  // the test as well.
  ASSERT_NO_FATAL_FAILURE(sign_in_at_the_demo_shop(shop, env));
  const HarnessRun r = run("backup_download.js", env);
  ASSERT_EQ(r.exit_code, 0);
  ASSERT_FALSE(r.result.contains("failed")) << r.result.dump(2);
  // The second backup's name climbs out of the folder: only its last part is kept.
  EXPECT_EQ(entries(downloads()), (std::set<std::string>{"backup-2026-03-01.zip", "evil name.zip"}));
  EXPECT_EQ(read_file(downloads() / "backup-2026-03-01.zip"), "PK fake backup of demo #31\n");
  EXPECT_EQ(read_file(downloads() / "evil name.zip"), "PK fake backup of demo #32\n");
  EXPECT_FALSE(fs::exists(root_ / "etc"));
  // No notice may say that a download failed.
  for (const auto& notice : r.result["notices"]) EXPECT_EQ(notice.get<std::string>().find("فشل تنزيل"), std::string::npos);
}

// The text of a PDF file as pdftotext reads it, in letters: the printed
// glyphs are Arabic presentation forms (NFKC gives the letters back), with
// the direction marks around each line and the spaces left out (pdftotext
// guesses word gaps from glyph positions and may split a joined word).
std::string pdf_text(const fs::path& pdf) {
  // The final `-` sends the text to standard output. If the tool fails, the result is empty and
  // the caller's search for a phrase fails.
  const auto result = testing_support::run_process({"/usr/bin/pdftotext", "-enc", "UTF-8", pdf.string(), "-"},
                                                   {{"PATH", "/usr/bin:/bin"}}, "");
  if (result.exit_code != 0) return "";
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  // For example, the initial form of seen, U+FEB3, becomes the plain letter U+0633, so the tests
  // can search for ordinary Arabic.
  icu::UnicodeString text = nfkc->normalize(icu::UnicodeString::fromUTF8(result.out), status);
  if (U_FAILURE(status)) return "";
  for (const char16_t mark : {u'\u202A', u'\u202B', u'\u202C', u'\u202D', u'\u202E', u'\u200E', u'\u200F'})
    text.findAndReplace(icu::UnicodeString(mark), icu::UnicodeString());
  // Only the space itself goes, line breaks stay: a phrase to search for is written without spaces
  // and must stand on one printed line.
  text.findAndReplace(icu::UnicodeString(u' '), icu::UnicodeString());
  std::string letters;
  // toUTF8String appends to its argument, so `letters` has to start empty.
  return text.toUTF8String(letters);
}

TEST_F(DesktopShellTest, ThePagesPrintRequestsPrintTheirArabic) {
  auto env = environment();
  const fs::path prints = root_ / "prints";
  fs::create_directories(prints);
  // Each print request leaves a numbered PDF here, print-1.pdf and then print-2.pdf, instead of
  // needing a printer.
  env["KESTO_HARNESS_PRINT_FOLDER"] = prints.string();
  const HarnessRun r = run("page_print.js", env);
  ASSERT_EQ(r.exit_code, 0);
  const std::string page = pdf_text(prints / "print-1.pdf");
  EXPECT_NE(page.find("تقريرإقفالالوردية"), std::string::npos) << page;
  const std::string report = pdf_text(prints / "print-2.pdf");
  EXPECT_NE(report.find("نظامكستوالمحاسبي"), std::string::npos) << report;
}

TEST_F(DesktopShellTest, APrintRequestOpensThePrintDialogOverTheWindow) {
  auto env = environment();
  env["KESTO_HARNESS_CANCEL_PRINTING"] = "1";
  const HarnessRun r = run("print_dialog.js", env);
  ASSERT_EQ(r.exit_code, 0);
  // The page's and the frame's: each a dialog, each cancelled, and the page goes on.
  EXPECT_EQ(r.result["afterPage"], true);
  EXPECT_EQ(r.result["afterFrame"], true);
  EXPECT_EQ(std::count(r.trace.begin(), r.trace.end(), "print-dialog:over main"), 2);
}

TEST_F(DesktopShellTest, TheHarnessAnswersTheFileChooserAndThePageReadsTheFile) {
  auto env = environment();
  const fs::path fixture = root_ / "أصناف.csv";
  std::ofstream(fixture) << "الاسم,السعر\nسكر,4.50\n";  // a product import
  env["KESTO_HARNESS_CHOOSE_FILE"] = fixture.string();
  const HarnessRun r = run("chooser.js", env);
  ASSERT_EQ(r.exit_code, 0);
  const std::string content = "الاسم,السعر\nسكر,4.50\n";
  // The size is in bytes, not letters: the 21 characters take 34 bytes, as each of the 13 Arabic
  // letters takes two in UTF-8. A page that read the file in another encoding would differ in the
  // text.
  EXPECT_EQ(r.result["file"], json({{"name", "أصناف.csv"}, {"size", content.size()}, {"text", content}}));
  EXPECT_NE(std::find(r.trace.begin(), r.trace.end(), "file-chooser:answered"), r.trace.end());
}

TEST_F(DesktopShellTest, TheSendButtonSavesTheProformaPdfAndSendsTheChatToTheSystemBrowser) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  testing_support::ShopServer shop;
  const auto env = with_stand_in_browser(environment());
  ASSERT_NO_FATAL_FAILURE(sign_in_at_the_demo_shop(shop, env));
  const HarnessRun r = run("proforma_send.js", env);
  ASSERT_EQ(r.exit_code, 0);
  ASSERT_FALSE(r.result.contains("failed")) << r.result.dump(2);
  const std::string name = "فاتورة مبدئية سارة النابلسي.pdf";
  // The whole folder is compared, so a second copy or a leftover part fails too.
  ASSERT_EQ(entries(downloads()), std::set<std::string>{name}) << r.result.dump(2);
  // The receipt drawn in the window, one JPEG page, that a PDF reader renders.
  const std::string pdf = read_file(downloads() / name);
  EXPECT_TRUE(pdf.starts_with("%PDF-1.4\n"));
  // DCTDecode is PDF's name for JPEG data: the page is a picture, so its text cannot be searched
  // as in the print test.
  EXPECT_NE(pdf.find("/Filter /DCTDecode"), std::string::npos);
  // With -singlefile the tool adds `.png` to the given name and no page number, hence `receipt`
  // here and receipt.png below.
  const auto rendered = testing_support::run_process(
      {"/usr/bin/pdftoppm", "-png", "-r", "72", "-singlefile", (downloads() / name).string(), (root_ / "receipt").string()},
      {{"PATH", "/usr/bin:/bin"}}, "");
  EXPECT_EQ(rendered.exit_code, 0);
  EXPECT_GT(fs::file_size(root_ / "receipt.png"), 1000u);
  // No window was opened for the chat: its address went to the system browser, once.
  const auto lines = opened();
  ASSERT_EQ(lines.size(), 1u);
  // The leading 1 is the number of arguments. Only the start is compared, up to the message text.
  EXPECT_TRUE(lines[0].starts_with("1 https://wa.me/970598333444?text=")) << lines[0];
}

TEST_F(DesktopShellTest, TheTillsPaymentReminderSendsTheChatToTheSystemBrowserAfterReadingTheBalance) {
  if (KESTO_EMBEDS_TEST_PAGE) GTEST_SKIP() << "the small test page is embedded, not the web application";
  testing_support::ShopServer shop;
  const auto env = with_stand_in_browser(environment());
  ASSERT_NO_FATAL_FAILURE(sign_in_at_the_demo_shop(shop, env));
  const HarnessRun r = run("till_reminder.js", env);
  ASSERT_EQ(r.exit_code, 0);
  ASSERT_FALSE(r.result.contains("failed")) << r.result.dump(2);
  EXPECT_EQ(r.result["windows"], 1) << "no window of the application for the chat";
  // The client's balance was read afresh before the chat left.
  EXPECT_FALSE(shop.requests("/api/clients/2/").empty());
  const auto lines = opened();
  // Must hold before lines[0] is read, and also fails if the chat was opened twice.
  ASSERT_EQ(lines.size(), 1u) << r.result.dump(2);
  EXPECT_TRUE(lines[0].starts_with("1 https://wa.me/970598333444?text=")) << lines[0];
}

}  // namespace
}  // namespace kesto::app
