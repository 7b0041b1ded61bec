#include "hosts/common/settings.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hosts/common/settings_file.h"

namespace tangleburr::hosts {
namespace {

namespace fs = std::filesystem;

TEST(Settings, ParsesWhatItWritesAndLeavesOutWhatIsMissing) {
  const RememberedWindow cases[] = {
      {WindowSize{1280, 960}, false},
      {WindowSize{320, 240}, true},
      {WindowSize{32767, 32767}, std::nullopt},
      {std::nullopt, true},
      {WindowSize{640, 480}, false, WindowPosition{-20, 1000}, Scaling::integer, 70},
      {std::nullopt, std::nullopt, WindowPosition{0, 0}, Scaling::square, std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt, Scaling::fit, 1000},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
      {WindowSize{800, 600},
       false,
       std::nullopt,
       std::nullopt,
       60,
       false,
       {"volume 7", "theme dark\tblue", "  indented", "lone"}},
      {},
  };
  for (const RememberedWindow& settings : cases) {
    EXPECT_EQ(parseSettings(formatSettings(settings)), settings) << formatSettings(settings);
  }
  const RememberedWindow hand =
      parseSettings("\r\n  # by hand\n\tfullscreen   yes \r\nwindow 800\t600");
  EXPECT_EQ(hand, (RememberedWindow{WindowSize{800, 600}, true}));
  EXPECT_TRUE(parseSettings("calm yes\n").calm);
  EXPECT_FALSE(parseSettings("calm no\n").calm);
}

// A newer program's settings neither spoil the file nor get lost when it is written again, even
// twice over; what would take the file beyond its largest size is left out.
TEST(Settings, KeepsTheLinesOfSettingsItDoesNotKnow) {
  const RememberedWindow newer = parseSettings(
      "window 800 600\nvolume 7\r\nvolume 8\n# a note\nlanguage fran\xc3\xa7"
      "ais\npace 90\nkey-map_2 a=b\n");
  EXPECT_EQ(newer.size, (WindowSize{800, 600}));
  EXPECT_EQ(newer.pace, 90);
  const std::vector<std::string> other = {"volume 7", "volume 8",
                                          "language fran\xc3\xa7"
                                          "ais",
                                          "key-map_2 a=b"};
  EXPECT_EQ(newer.otherLines, other);
  EXPECT_EQ(parseSettings(formatSettings(newer)), newer);

  const std::string line = "setting-from-later " + std::string(20, 'x');
  RememberedWindow full{WindowSize{640, 480}, true};
  full.otherLines.assign(kLargestSettingsFile / line.size(), line);
  const std::string text = formatSettings(full);
  EXPECT_LE(text.size(), kLargestSettingsFile);
  EXPECT_GT(text.size() + line.size() + 1, kLargestSettingsFile) << "room for one more";
  const RememberedWindow back = parseSettings(text);
  EXPECT_EQ(back.size, full.size);
  EXPECT_EQ(back.fullscreen, full.fullscreen);
  EXPECT_EQ(std::count(back.otherLines.begin(), back.otherLines.end(), line),
            static_cast<std::ptrdiff_t>(back.otherLines.size()));
}

TEST(Settings, RefusesAnythingElseNamingTheLine) {
  struct Case {
    const char* text;
    const char* problem;
  };
  const Case cases[] = {
      {"window 1280\n", "line 1: window takes a width"},
      {"window 1280 960 1\n", "line 1: window takes a width"},
      {"window 319 240\n", "line 1: window takes a width"},
      {"window 320 239\n", "line 1: window takes a width"},
      {"window 32768 960\n", "line 1: window takes a width"},
      {"window -1280 960\n", "line 1: window takes a width"},
      {"window +1280 960\n", "line 1: window takes a width"},
      {"window 1280.5 960\n", "line 1: window takes a width"},
      {"window 99999999999 960\n", "line 1: window takes a width"},
      {"#\nwindow 640 480\nwindow 640 480\n", "line 3: a second window line"},
      {"fullscreen maybe\n", "line 1: fullscreen takes yes or no"},
      {"fullscreen\n", "line 1: fullscreen takes yes or no"},
      {"fullscreen no\nfullscreen no\n", "line 2: a second fullscreen line"},
      {"calm please\n", "line 1: calm takes yes or no"},
      {"calm yes\ncalm no\n", "line 2: a second calm line"},
      {"position 10\n", "line 1: position takes an x and a y"},
      {"position 10 32768\n", "line 1: position takes an x and a y"},
      {"position --1 0\n", "line 1: position takes an x and a y"},
      {"position - 0\n", "line 1: position takes an x and a y"},
      {"position 1 2\nposition 1 2\n", "line 2: a second position line"},
      {"scaling stretch\n", "line 1: scaling takes fit, integer or square"},
      {"scaling fit\nscaling fit\n", "line 2: a second scaling line"},
      {"pace 0\n", "line 1: pace takes a number of ticks a second from 1 to 1000"},
      {"pace 1001\n", "line 1: pace takes"},
      {"pace -5\n", "line 1: pace takes"},
      {"pace 60\npace 60\n", "line 2: a second pace line"},
      {"\n\nScore 100\n", "line 3: not a setting: 'Score'"},
      {"9lives\n", "line 1: not a setting: '9lives'"},
      {"lives: 3\n", "line 1: not a setting: 'lives:'"},
      {"volume 7\x1b[2J\n", "line 1: not a setting: 'volume'"},
      {"\x01\x02\xff\n", "line 1: not a setting: '?\?\?'"},
  };
  for (const Case& c : cases) {
    try {
      parseSettings(c.text);
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const SettingsError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(c.problem, 0), 0U) << error.what();
    }
  }
  EXPECT_THROW(parseSettings(std::string(kLargestSettingsFile + 1, '#')), SettingsError);
  EXPECT_NO_THROW(parseSettings(std::string(kLargestSettingsFile, '#')));
}

TEST(Settings, LivesUnderTheXdgConfigurationFolder) {
  EXPECT_EQ(settingsPath("/x/config", "/home/u"), "/x/config/tangleburr/settings");
  EXPECT_EQ(settingsPath(nullptr, "/home/u"), "/home/u/.config/tangleburr/settings");
  EXPECT_EQ(settingsPath("", "/home/u"), "/home/u/.config/tangleburr/settings");
  EXPECT_EQ(settingsPath("relative", "/home/u"), "/home/u/.config/tangleburr/settings");
  EXPECT_EQ(settingsPath(nullptr, nullptr), std::nullopt);
  EXPECT_EQ(settingsPath(nullptr, "not/absolute"), std::nullopt);
}

// What the settings file gives for standard error.
struct Said {
  std::vector<std::string> lines;
  SettingsNote note() {
    return [this](const std::string& line) { lines.push_back(line); };
  }
};

class SettingsFile : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tangleburr-settings-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string path(const std::string& name) const { return (root_ / name).string(); }
  static void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  fs::path root_;
};

// Whatever is wrong with the file, the run goes on with the defaults after one line saying so.
TEST_F(SettingsFile, AProblemIsOneLineAndTheDefaults) {
  write(path("plain"), "x");
  fs::create_directory(path("folder"));
  write(path("corrupt"), "window 640 480\nlives: 3\n");
  write(path("huge"), std::string(100000, '#'));
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* says;
  };
  const Case cases[] = {
      {path("missing"), "no remembered settings in"},
      {path("plain") + "/settings", "cannot read the remembered settings"},
      {path("folder"), "are not a regular file"},
      {path("fifo"), "are not a regular file"},
      {path("corrupt"), "are corrupt (line 2: not a setting: 'lives:')"},
      {path("huge"), "are corrupt (longer than 4096 bytes)"},
  };
  for (const Case& c : cases) {
    Said said;
    EXPECT_EQ(readSettingsFile(c.path, said.note()), RememberedWindow{}) << c.path;
    ASSERT_EQ(said.lines.size(), 1U) << c.path;
    EXPECT_NE(said.lines[0].find(c.says), std::string::npos) << said.lines[0];
    EXPECT_EQ(said.lines[0].find('\n'), std::string::npos) << said.lines[0];
  }
}

TEST_F(SettingsFile, WritesTheFoldersPrivateAndReadsBack) {
  const std::string file = path("config/tangleburr/settings");
  const RememberedWindow settings{WindowSize{1024, 768}, true};
  Said said;
  ASSERT_TRUE(writeSettingsFile(file, settings, said.note()));
  EXPECT_EQ(readSettingsFile(file, said.note()), settings);
  EXPECT_EQ(said.lines, std::vector<std::string>{});
  for (const char* folder : {"config", "config/tangleburr"}) {
    struct stat info {};
    ASSERT_EQ(::stat(path(folder).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700U) << folder;
  }
  // Nothing else is left in the folder: no temporary file.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(path("config/tangleburr")), fs::directory_iterator()),
      1);
}

// A write that fails half-way leaves the file as it was, and says so in one line.
TEST_F(SettingsFile, AFailedWriteLeavesTheOldFileWhole) {
  const std::string file = path("settings");
  const std::string before = formatSettings({WindowSize{640, 480}, false});
  write(file, before);
  // Files may grow to 16 bytes only, so the write fails whoever runs the test.
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = previous;
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Said said;
  const bool written = writeSettingsFile(file, {WindowSize{1600, 1200}, true}, said.note());
  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_FALSE(written);
  EXPECT_EQ(read(file), before);
  ASSERT_EQ(said.lines.size(), 1U);
  EXPECT_EQ(said.lines[0].rfind("cannot keep the window's settings", 0), 0U) << said.lines[0];
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);

  // A folder that cannot be made, and a path that is no regular file: one line, nothing else.
  write(path("plain"), "x");
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  for (const std::string& target : {path("plain") + "/tangleburr/settings", path("fifo")}) {
    Said refused;
    EXPECT_FALSE(writeSettingsFile(target, {}, refused.note())) << target;
    ASSERT_EQ(refused.lines.size(), 1U);
    EXPECT_EQ(refused.lines[0].rfind("cannot keep the window's settings", 0), 0U);
  }
}

}  // namespace
}  // namespace tangleburr::hosts
