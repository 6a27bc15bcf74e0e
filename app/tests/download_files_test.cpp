// The names and files of downloads: an untrusted suggested name becomes a
// plain file name, and a finished download never replaces or follows
// anything already in the folder.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "shell/download_files.hpp"
#include "shell/download_names.hpp"

namespace kesto::app {
namespace {

namespace fs = std::filesystem;

struct NameCase {
  std::string suggested;
  std::string expected;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.suggested; }

class SafeDownloadName : public testing::TestWithParam<NameCase> {};

TEST_P(SafeDownloadName, KeepsAPlainFileName) {
  EXPECT_EQ(safe_download_name(GetParam().suggested), GetParam().expected);
}

const std::string kLongStem(300, 'a');

INSTANTIATE_TEST_SUITE_P(
    Table, SafeDownloadName,
    testing::Values(NameCase{"كشف_حساب_مورد.csv", "كشف_حساب_مورد.csv"},
                    NameCase{"report 2026.pdf", "report 2026.pdf"},
                    NameCase{"../../.bashrc", "bashrc"},
                    NameCase{"../x", "x"},
                    NameCase{"/etc/passwd", "passwd"},
                    NameCase{"..\\..\\win.ini", "win.ini"},
                    NameCase{std::string("a\0b.txt", 7), "a_b.txt"},
                    NameCase{"line\nbreak\r.txt", "line_break_.txt"},
                    NameCase{"tab\there\x7f.txt", "tab_here_.txt"},
                    NameCase{"bad\xff\xfe.txt", "bad\xef\xbf\xbd\xef\xbf\xbd.txt"},
                    NameCase{"  . hidden.txt  ", "hidden.txt"},
                    NameCase{"", "تنزيل"},
                    NameCase{"...", "تنزيل"},
                    NameCase{"dir/", "تنزيل"},
                    NameCase{". . .", "تنزيل"},
                    NameCase{kLongStem + ".pdf", std::string(196, 'a') + ".pdf"},
                    NameCase{kLongStem, std::string(200, 'a')}),
    [](const testing::TestParamInfo<NameCase>& info) { return "name" + std::to_string(info.index); });

TEST(SafeDownloadName, CutsLongArabicNamesOnACharacterBoundary) {
  std::string stem = "x";
  for (int i = 0; i < 150; ++i) stem += "ب";  // two bytes each, from the second byte on
  const std::string name = safe_download_name(stem + ".csv");
  EXPECT_LE(name.size(), kMaxDownloadNameBytes);
  EXPECT_EQ(name, std::string(stem, 0, 195) + ".csv");
}

TEST(NumberedDownloadName, PutsTheNumberBeforeTheExtension) {
  EXPECT_EQ(numbered_download_name("export.csv", 0), "export.csv");
  EXPECT_EQ(numbered_download_name("export.csv", 1), "export (1).csv");
  EXPECT_EQ(numbered_download_name("export", 2), "export (2)");
  EXPECT_EQ(numbered_download_name("نسخة.tar.gz", 3), "نسخة.tar (3).gz");
}

TEST(DownloadFolder, IsTheXdgFolderElseDownloadsInHome) {
  EXPECT_EQ(download_folder(fs::path("/home/u/تنزيلات"), fs::path("/home/u")), fs::path("/home/u/تنزيلات"));
  // xdg-user-dirs names a disabled folder by the home folder itself.
  EXPECT_EQ(download_folder(fs::path("/home/u/"), fs::path("/home/u")), fs::path("/home/u/Downloads"));
  EXPECT_EQ(download_folder(fs::path("relative"), fs::path("/home/u")), fs::path("/home/u/Downloads"));
  EXPECT_EQ(download_folder(std::nullopt, fs::path("/home/u")), fs::path("/home/u/Downloads"));
  EXPECT_FALSE(download_folder(std::nullopt, fs::path("home")));
  EXPECT_FALSE(download_folder(std::nullopt, std::nullopt));
}

class DownloadFiles : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kesto-downloads-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  static void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
  static std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Every entry of the folder, by name.
  std::set<std::string> entries(const fs::path& folder) const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }

  fs::path root_;
};

TEST_F(DownloadFiles, ATemporaryFileIsPrivateAndMadeInTheFolder) {
  const fs::path folder = root_ / "Downloads";  // made when missing
  auto temp = create_download_temp(folder);
  ASSERT_TRUE(temp) << temp.error();
  EXPECT_EQ(temp->parent_path(), folder);
  EXPECT_TRUE(temp->filename().string().starts_with("."));
  struct stat info {};
  ASSERT_EQ(lstat(temp->c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  auto second = create_download_temp(folder);
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *temp);
}

TEST_F(DownloadFiles, AFolderThatCannotBeMadeIsAnError) {
  write(root_ / "Downloads", "a file, not a folder");
  auto temp = create_download_temp(root_ / "Downloads");
  ASSERT_FALSE(temp);
  EXPECT_NE(temp.error().find("download folder"), std::string::npos) << temp.error();
  EXPECT_EQ(read(root_ / "Downloads"), "a file, not a folder");
}

TEST_F(DownloadFiles, AFinishedDownloadTakesTheFirstFreeNameAndReplacesNothing) {
  const fs::path folder = root_ / "Downloads";
  fs::create_directories(folder);
  write(folder / "export.csv", "older");
  // A symlink in the way is an entry too: never followed, never replaced.
  const fs::path outside = root_ / "outside.txt";
  write(outside, "not yours");
  fs::create_symlink(outside, folder / "export (1).csv");

  std::vector<std::string> saved;
  for (const std::string body : {"first", "second"}) {
    auto temp = create_download_temp(folder);
    ASSERT_TRUE(temp);
    write(*temp, body);
    auto path = publish_download(*temp, folder, "export.csv");
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(read(*path), body);
    saved.push_back(path->filename().string());
  }
  EXPECT_EQ(saved, (std::vector<std::string>{"export (2).csv", "export (3).csv"}));
  EXPECT_EQ(read(folder / "export.csv"), "older");
  EXPECT_EQ(read(outside), "not yours");
  EXPECT_TRUE(fs::is_symlink(folder / "export (1).csv"));
  // No temporary file is left behind.
  EXPECT_EQ(entries(folder),
            (std::set<std::string>{"export.csv", "export (1).csv", "export (2).csv", "export (3).csv"}));
}

TEST_F(DownloadFiles, AMissingTemporaryFileIsAnError) {
  const fs::path folder = root_ / "Downloads";
  fs::create_directories(folder);
  auto path = publish_download(folder / ".gone.part", folder, "x.csv");
  ASSERT_FALSE(path);
  EXPECT_TRUE(entries(folder).empty());
}

}  // namespace
}  // namespace kesto::app
