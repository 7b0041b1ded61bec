// The screenshot key's pictures: the folder the desktop names for pictures, the file's name, and
// a new file that never replaces one already there.

#include "live_host/screenshot_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tangleburr::hosts {
namespace {

TEST(ScreenshotKey, PicturesGoWhereTheDesktopSays) {
  const std::string dirs =
      "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
      "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  const struct {
    const char* picturesDir;
    const char* home;
    std::optional<std::string> userDirs;
    std::optional<std::string> folder;
  } cases[] = {
      {"/srv/shots", "/home/ada", dirs, "/srv/shots"},
      {"", "/home/ada", dirs, "/home/ada/Bilder"},
      {"relative/not/taken", "/home/ada", std::nullopt, "/home/ada/Pictures"},
      {nullptr, "/home/ada", "XDG_PICTURES_DIR=\"/media/pics\"\n", "/media/pics"},
      {nullptr, "/home/ada", "XDG_PICTURES_DIR=unquoted\n", "/home/ada/Pictures"},
      {nullptr, "/home/ada", "  XDG_PICTURES_DIR=\"$HOME\"\n", "/home/ada"},
      {nullptr, "/home/ada", std::nullopt, "/home/ada/Pictures"},
      {nullptr, nullptr, dirs, std::nullopt},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(picturesFolder(entry.picturesDir, entry.home, entry.userDirs), entry.folder)
        << (entry.picturesDir ? entry.picturesDir : "(unset)");
  }
  EXPECT_EQ(userDirsPath("/cfg", "/home/ada"), "/cfg/user-dirs.dirs");
  EXPECT_EQ(userDirsPath("", "/home/ada"), "/home/ada/.config/user-dirs.dirs");
  EXPECT_EQ(userDirsPath(nullptr, nullptr), std::nullopt);
}

TEST(ScreenshotKey, NamesSortByTimeAndSayTheTick) {
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 5;
  local.tm_hour = 9;
  local.tm_min = 7;
  local.tm_sec = 3;
  EXPECT_EQ(screenshotFileName(local, 1234), "tangleburr-2026-12-05-090703-tick-1234.png");
}

TEST(ScreenshotKey, ANewFileNeverReplacesOneThatIsThere) {
  const auto folder =
      std::filesystem::temp_directory_path() /
      ("tangleburr-shots-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
       "-" + std::to_string(std::hash<std::string>{}(__FILE__)));
  std::filesystem::remove_all(folder);
  const std::string inside = (folder / "made" / "here").string();
  std::string error;
  const auto first = saveNewPicture(inside, "shot.png", "one", error);
  const auto second = saveNewPicture(inside, "shot.png", "two", error);
  ASSERT_EQ(first, inside + "/shot.png") << error;
  ASSERT_EQ(second, inside + "/shot-2.png") << error;
  const auto read = [](const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  };
  EXPECT_EQ(read(*first), "one");
  EXPECT_EQ(read(*second), "two");
  std::filesystem::create_directories(folder / "file");
  EXPECT_FALSE(saveNewPicture((folder / "file").string(), "", "x", error).has_value());
  EXPECT_NE(error, "");
  std::filesystem::remove_all(folder);
}

// user-dirs.dirs is read only when it is a regular file: a FIFO in its place would hold the
// screenshot key until something wrote to it, a folder is no text.
TEST(ScreenshotKey, UserDirsIsReadOnlyFromARegularFile) {
  const auto folder =
      std::filesystem::temp_directory_path() /
      ("tangleburr-dirs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
       "-" + std::to_string(std::hash<std::string>{}(__FILE__)));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "folder");
  const std::string text = "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  std::ofstream(folder / "plain") << text;
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(readUserDirs((folder / "plain").string()), text);
  EXPECT_EQ(readUserDirs((folder / "missing").string()), std::nullopt);
  EXPECT_EQ(readUserDirs((folder / "fifo").string()), std::nullopt);
  EXPECT_EQ(readUserDirs((folder / "folder").string()), std::nullopt);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tangleburr::hosts
