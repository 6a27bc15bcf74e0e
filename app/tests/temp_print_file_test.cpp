// The temporary PDF files: created exclusively and private, never through a
// planted link, and swept at ten minutes without touching anything else.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "print/temp_print_file.hpp"

namespace kesto::app::print {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test works in a new folder of its own, removed by the destructor, so planted names and
// sweeps never meet files of another test.
class TempPrintFile : public testing::Test {
 protected:
  TempPrintFile() {
    static std::atomic<int> counter{0};
    folder_ = fs::temp_directory_path() / ("kesto-print-tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  ~TempPrintFile() override { fs::remove_all(folder_); }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  fs::path touch(const std::string& name, std::string content = "old") const {
    // The temporary stream is destroyed at the end of the statement, so the content is on file
    // before the path is returned.
    std::ofstream(folder_ / name) << content;
    return folder_ / name;
  }
  static void set_modified(const fs::path& path, std::chrono::system_clock::time_point when) {
    const auto since = when.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    // Times are cut to whole seconds, which can only make a file look up to a second older: one
    // set to 599 s ago still counts as under 600 s.
    const timespec times[2] = {{seconds.count(), 0}, {seconds.count(), 0}};
    // AT_SYMLINK_NOFOLLOW changes the time of the link itself and not that of the file it points
    // to.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }

  fs::path folder_;
};

// The zero byte and the 255 would expose a writer that stops at a terminator or treats the
// document as text.
const std::vector<std::uint8_t> kDocument{'%', 'P', 'D', 'F', '-', '1', '.', '7', '\n', 0, 255};

TEST_F(TempPrintFile, WritesTheDocumentToANewPrivateFileNamedByTimeAndCounter) {
  const auto first = write_temp_print_pdf(folder_, kDocument);
  const auto second = write_temp_print_pdf(folder_, kDocument);
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  // The first group is the time in milliseconds, 13 digits long, and the second is the counter.
  const std::regex name("kesto_print_([0-9]{13})_([0-9]+)\\.pdf");
  std::smatch a, b;
  const std::string first_name = first->filename().string(), second_name = second->filename().string();
  ASSERT_TRUE(std::regex_match(first_name, a, name)) << first_name;
  ASSERT_TRUE(std::regex_match(second_name, b, name)) << second_name;
  EXPECT_EQ(std::stoull(b[2]), std::stoull(a[2]) + 1);  // the process's counter moves on
  EXPECT_EQ(first->parent_path(), folder_);
  EXPECT_EQ(read(*first), std::string(kDocument.begin(), kDocument.end()));
  struct stat info {};
  ASSERT_EQ(stat(first->c_str(), &info), 0);
  // Only the owner may read and write the file, whatever else the folder allows.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(TempPrintFile, ANameTakenByALinkOrAFileIsNeverWrittenThrough) {
  // Plant the next names the process will choose: a link to a victim file
  // and an ordinary file. The counter is the only unknown, so take a run of
  // milliseconds. On a busy machine planting can outlast the run; then plant
  // again, further ahead.
  const std::regex name("kesto_print_([0-9]+)_([0-9]+)\\.pdf");
  const auto victim = touch("victim.txt", "keep me");
  const auto clock_ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch()).count();
  };
  // Runs of 3, 6, 12 and 24 seconds are tried, each starting from the current time.
  for (long long span = 3000; span <= 24000; span *= 2) {
    // A real write reveals the current counter: if its name ends in 4, the next names will carry 5
    // and 6, and those are planted.
    const auto probe = write_temp_print_pdf(folder_, kDocument);
    ASSERT_TRUE(probe);
    std::smatch parts;
    const std::string probe_name = probe->filename().string();
    ASSERT_TRUE(std::regex_match(probe_name, parts, name));
    const auto next = std::stoull(parts[2]) + 1;
    const auto from_ms = clock_ms();
    // Every millisecond of the run, for the next two counter values.
    for (auto ms = from_ms; ms < from_ms + span; ++ms) {
      fs::create_symlink(victim, folder_ / ("kesto_print_" + std::to_string(ms) + "_" + std::to_string(next) + ".pdf"));
      touch("kesto_print_" + std::to_string(ms) + "_" + std::to_string(next + 1) + ".pdf", "someone else's");
    }
    // At least 100 ms of the planted run must remain, or the write could land on a millisecond
    // without planted names and prove nothing.
    if (clock_ms() + 100 >= from_ms + span) continue;
    const auto written = write_temp_print_pdf(folder_, kDocument);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(read(victim), "keep me");
    EXPECT_FALSE(fs::is_symlink(*written));
    EXPECT_EQ(read(*written), std::string(kDocument.begin(), kDocument.end()));
    const std::string written_name = written->filename().string();
    ASSERT_TRUE(std::regex_match(written_name, parts, name));
    EXPECT_LT(std::stoll(parts[1]), from_ms + span);  // written while the planted names stood
    // Both planted counter values were taken for that millisecond, so the writer had to move past
    // them: after a probe with 4, it must use 7 or more.
    EXPECT_GE(std::stoull(parts[2]), next + 2);
    return;
  }
  FAIL() << "planting the names never got ahead of the clock";
}

// Each file differs from the deletable one in a single respect, be it age, name or file type, so a
// survivor shows which condition kept it.
TEST_F(TempPrintFile, SweepDeletesOldRegularFilesOfThePatternOnly) {
  const auto now = std::chrono::system_clock::now();
  const auto young = touch("kesto_print_1_1.pdf");
  const auto old = touch("kesto_print_1_2.pdf");
  const auto capitals = touch("kesto_print_1_3.PDF");
  const auto other_extension = touch("kesto_print_1_4.pdf.txt");
  const auto other_prefix = touch("report_1_5.pdf");
  const auto future = touch("kesto_print_1_6.pdf");
  const auto victim = touch("victim.pdf", "keep me");
  set_modified(victim, now - 3600s);
  const auto link = folder_ / "kesto_print_1_7.pdf";
  fs::create_symlink(victim, link);
  // The link is old and its name matches, so only its being a link protects it.
  set_modified(link, now - 3600s);
  const auto folder = folder_ / "kesto_print_1_8.pdf";
  fs::create_directory(folder);
  set_modified(folder, now - 3600s);
  // These two stand on either side of the limit: 599 seconds stays, 600 goes.
  set_modified(young, now - 599s);
  set_modified(old, now - 600s);
  // All three are far past the limit, so their names alone must save them; the pattern is
  // case-sensitive and must match to the end.
  for (const auto& path : {capitals, other_extension, other_prefix}) set_modified(path, now - 3600s);
  // A time ahead of now, as after a clock change, gives a negative age and must not count as old.
  set_modified(future, now + 3600s);

  sweep_temp_print_files(folder_, now);

  EXPECT_TRUE(fs::exists(young));
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(capitals));
  EXPECT_TRUE(fs::exists(other_extension));
  EXPECT_TRUE(fs::exists(other_prefix));
  EXPECT_TRUE(fs::exists(future));
  EXPECT_TRUE(fs::is_symlink(link));
  // Sweeping must not reach through the link to its target.
  EXPECT_EQ(read(victim), "keep me");
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(TempPrintFile, AFolderThatCannotBeWrittenGivesTheWriteText) {
  // The folder is not created on demand; the error text ends with the system's message for a
  // missing path.
  const auto written = write_temp_print_pdf(folder_ / "missing", kDocument);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "فشل حفظ ملف PDF المؤقت للطباعة: No such file or directory");
}

}  // namespace
}  // namespace kesto::app::print
