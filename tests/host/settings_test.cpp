#include "player_files/settings.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "platform/user_folders.h"
#include "player_files/settings_file.h"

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
      {.board = "https://board.example:8443/runs", .player = "ann bo"},
      {.pace = 70, .calm = true, .board = "http://127.0.0.1:8080/"},
      {},
  };
  for (const RememberedWindow& settings : cases) {
    EXPECT_EQ(parseSettings(formatSettings(settings)), settings) << formatSettings(settings);
  }
  const RememberedWindow hand =
      parseSettings("\r\n  # by hand\n\tfullscreen   yes \r\nwindow 800\t600");
  EXPECT_EQ(hand, (RememberedWindow{WindowSize{800, 600}, true}));
  RememberedWindow controls;
  controls.turning = Turning::oneSwitch;
  controls.bindings = {"up=W,Keypad 8,pad:dpup", "left=A"};
  EXPECT_EQ(parseSettings(formatSettings(controls)), controls) << formatSettings(controls);
  // A bind line is kept as written, its words one blank apart: the window reads it.
  EXPECT_EQ(parseSettings("bind up=Keypad   8\nbind nonsense\n").bindings,
            (std::vector<std::string>{"up=Keypad 8", "nonsense"}));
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
      {"board board.example\n", "line 1: board takes a board's address"},
      {"board http://a.example/?player=x\n", "line 1: board takes a board's address"},
      {"board http://a.example/ http://b.example/\n", "line 1: board takes a board's address"},
      {"board http://a/\nboard http://a/\n", "line 2: a second board line"},
      {"player\n", "line 1: player takes a name of at most 32 bytes"},
      {"player 0123456789 0123456789 0123456789x\n", "line 1: player takes a name"},
      {"turning sideways\n", "line 1: turning takes absolute, two-keys or one-switch"},
      {"turning two-keys\nturning two-keys\n", "line 2: a second turning line"},
      {"bind\n", "line 1: bind takes ACTION=KEY[,KEY]..."},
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
  ASSERT_TRUE(writeSettingsFile(file, {}, settings, said.note()));
  EXPECT_EQ(readSettingsFile(file, said.note()), settings);
  EXPECT_EQ(said.lines, std::vector<std::string>{});
  for (const char* folder : {"config", "config/tangleburr"}) {
    struct stat info {};
    ASSERT_EQ(::stat(path(folder).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700U) << folder;
  }
  // Nothing else is left in the folder but the lock: no temporary file.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path("config/tangleburr"))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"settings", "settings.lock"}));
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
  const bool written = writeSettingsFile(file, {WindowSize{640, 480}, false},
                                         {WindowSize{1600, 1200}, true}, said.note());
  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_FALSE(written);
  EXPECT_EQ(read(file), before);
  ASSERT_EQ(said.lines.size(), 1U);
  EXPECT_EQ(said.lines[0].rfind("cannot keep the window's settings", 0), 0U) << said.lines[0];
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 2)
      << "the file and its lock";

  // A folder that cannot be made, and a path that is no regular file: one line, nothing else.
  write(path("plain"), "x");
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  for (const std::string& target : {path("plain") + "/tangleburr/settings", path("fifo")}) {
    Said refused;
    EXPECT_FALSE(writeSettingsFile(target, {}, {WindowSize{800, 600}}, refused.note())) << target;
    ASSERT_EQ(refused.lines.size(), 1U);
    EXPECT_EQ(refused.lines[0].rfind("cannot keep the window's settings", 0), 0U);
  }
}

// Two windows at once: each writes only what it changed over the file as it is then, so that
// neither loses the other's change (the pace one set stays when the other, started before it,
// closes having moved its window). The rest stays as the file has it.
TEST_F(SettingsFile, EachProgramWritesOnlyWhatItChanged) {
  const std::string file = path("settings");
  write(file, "window 640 480\nscaling integer\nfuture-thing 1 2\n");
  Said said;
  const RememberedWindow first = readSettingsFile(file, said.note());
  const RememberedWindow second = readSettingsFile(file, said.note());
  RememberedWindow paced = second;
  paced.pace = 90;
  ASSERT_TRUE(writeSettingsFile(file, second, paced, said.note()));
  RememberedWindow moved = first;
  moved.size = WindowSize{800, 600};
  moved.position = WindowPosition{10, 20};
  ASSERT_TRUE(writeSettingsFile(file, first, moved, said.note()));
  RememberedWindow both = moved;
  both.pace = 90;
  EXPECT_EQ(readSettingsFile(file, said.note()), both);
  EXPECT_EQ(read(file), formatSettings(both));

  // A setting that this program took away goes; one that another program set since stays, and
  // one that both changed is the last one's.
  write(file, "window 1024 768\nfullscreen yes\npace 30\ncalm yes\n");
  RememberedWindow before = readSettingsFile(file, said.note());
  write(file, "window 1024 768\nfullscreen yes\npace 40\ncalm yes\nscaling square\n");
  RememberedWindow after = before;
  after.fullscreen.reset();
  after.pace = 50;
  ASSERT_TRUE(writeSettingsFile(file, before, after, said.note()));
  RememberedWindow expected{WindowSize{1024, 768}};
  expected.pace = 50;
  expected.calm = true;
  expected.scaling = Scaling::square;
  EXPECT_EQ(readSettingsFile(file, said.note()), expected);

  // Each action's bind line is a setting of its own: another program's binding of one action
  // stays when this one binds another.
  write(file, "bind up=W\nbind down=S\n");
  RememberedWindow bound = readSettingsFile(file, said.note());
  write(file, "bind up=W\nbind down=K\n");
  RememberedWindow rebound = bound;
  rebound.bindings = {"up=I", "down=S", "left=J"};
  ASSERT_TRUE(writeSettingsFile(file, bound, rebound, said.note()));
  EXPECT_EQ(readSettingsFile(file, said.note()).bindings,
            (std::vector<std::string>{"up=I", "down=K", "left=J"}));

  // A file made corrupt since counts as empty: this program's changes alone are written.
  write(file, "lives 3\x01\n");
  ASSERT_TRUE(writeSettingsFile(file, {}, {WindowSize{700, 500}}, said.note()));
  EXPECT_EQ(readSettingsFile(file, said.note()), (RememberedWindow{WindowSize{700, 500}}));
  EXPECT_EQ(said.lines, std::vector<std::string>{});

  // A lock file that is not a regular one is never waited on: one line, nothing written.
  fs::remove(path("settings.lock"));
  ASSERT_EQ(::mkfifo(path("settings.lock").c_str(), 0600), 0);
  Said refused;
  EXPECT_FALSE(writeSettingsFile(file, {}, {WindowSize{900, 700}}, refused.note()));
  ASSERT_EQ(refused.lines.size(), 1U);
  EXPECT_NE(refused.lines[0].find("not a regular file"), std::string::npos) << refused.lines[0];
  EXPECT_EQ(readSettingsFile(file, said.note()), (RememberedWindow{WindowSize{700, 500}}));
}

// Programs that write at once, each a setting of its own, keep them all: the file is read again
// and written under its lock.
TEST_F(SettingsFile, ProgramsWritingAtOnceKeepEachOthersSettings) {
  const std::string file = path("config/settings");
  const std::vector<RememberedWindow> changes = {
      {WindowSize{800, 600}},
      {std::nullopt, true},
      {std::nullopt, std::nullopt, WindowPosition{5, 6}},
      {std::nullopt, std::nullopt, std::nullopt, Scaling::integer},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 77},
  };
  const RememberedWindow all{WindowSize{800, 600}, true, WindowPosition{5, 6}, Scaling::integer,
                             77};
  for (int round = 0; round < 20; ++round) {
    fs::remove_all(path("config"));
    std::latch start(static_cast<std::ptrdiff_t>(changes.size()));
    std::vector<std::thread> programs;
    for (const RememberedWindow& change : changes) {
      programs.emplace_back([&]() {
        Said said;
        start.arrive_and_wait();
        EXPECT_TRUE(writeSettingsFile(file, {}, change, said.note()));
      });
    }
    for (std::thread& program : programs) {
      program.join();
    }
    Said said;
    ASSERT_EQ(readSettingsFile(file, said.note()), all) << "round " << round;
  }
}

// The settings' and the best scores' folders: one rule, that of the XDG base directories.
TEST(UserFolders, FollowTheXdgBaseDirectories) {
  const struct {
    const char* variable;
    const char* home;
    const char* underHome;
    std::optional<std::string> folder;
  } cases[] = {
      {"/x/config", "/home/u", ".config", "/x/config/tangleburr"},
      {nullptr, "/home/u", ".config", "/home/u/.config/tangleburr"},
      {"", "/home/u", ".config", "/home/u/.config/tangleburr"},
      {"relative", "/home/u", ".local/share", "/home/u/.local/share/tangleburr"},
      {nullptr, nullptr, ".config", std::nullopt},
      {nullptr, "not/absolute", ".config", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(xdgFolder(c.variable, c.home, c.underHome), c.folder)
        << (c.variable ? c.variable : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
}

}  // namespace
}  // namespace tangleburr::hosts
