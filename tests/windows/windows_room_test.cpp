// The Windows room against Windows itself (run under Wine here): outputs put in place whole and
// taken back together, files told apart by identity, names beyond ASCII, the remembered settings,
// standard input as a pipe, and the console's control events and the session's end.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "live_host/screenshot_key.h"
#include "platform/demo_file.h"
#include "platform/descriptor_wait.h"
#include "platform/standard_input.h"
#include "platform/termination_signals.h"
#include "platform/user_folders.h"
#include "platform/windows/output_file.h"
#include "platform/windows/text.h"
#include "player_files/best_scores_file.h"
#include "player_files/settings_file.h"
#include "records/output_error.h"
#include "services/program_exit.h"

namespace tangleburr::hosts::windows {
namespace {

namespace fs = std::filesystem;

class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::temp_directory_path() / fs::path(std::string("tangleburr-windows-") + test->name() +
                                                 "-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // A path in the folder, in UTF-8 as the program takes it.
  std::string path(const std::wstring& name) const { return utf8((root_ / name).wstring()); }
  fs::path wpath(const std::wstring& name) const { return root_ / name; }
  static std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void put(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
  }
  std::vector<std::wstring> names() const {
    std::vector<std::wstring> found;
    for (const auto& entry : fs::directory_iterator(root_)) {
      found.push_back(entry.path().filename().wstring());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  fs::path root_;
};

using Outputs = Folder;

TEST_F(Outputs, ReplacedWholeKeepingAttributesAndOtherNamesAsTheyWere) {
  const fs::path target = wpath(L"run.trace");
  put(target, "old\n");
  ASSERT_TRUE(CreateHardLinkW(wpath(L"other-name").c_str(), target.c_str(), nullptr));
  ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  const bool keepsHidden = (GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0;
  {
    OutputFile output;
    output.open(path(L"run.trace"), false);
    EXPECT_EQ(output.mode(), OutputFile::Mode::replace);
    output.write("line one\nline two\n");
    EXPECT_EQ(read(target), "old\n");  // nothing changes before the commit
    output.commit();
  }
  EXPECT_EQ(read(target), "line one\nline two\n");  // binary: no CR before the LFs
  EXPECT_EQ(read(wpath(L"other-name")), "old\n");
  if (keepsHidden) {  // Wine keeps it only where the file system takes extended attributes
    EXPECT_NE(GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0U);
  }
  EXPECT_EQ(names(), (std::vector<std::wstring>{L"other-name", L"run.trace"}));
}

TEST_F(Outputs, AbandonedOrNotReachingTheCommitLeaveNothingBehind) {
  put(wpath(L"kept"), "old");
  {
    OutputFile kept;
    kept.open(path(L"kept"), false);
    kept.write("new");
    OutputFile fresh;
    fresh.open(path(L"fresh"), false);
    fresh.write("new");
    kept.abandon();
  }  // `fresh` goes without a commit
  EXPECT_EQ(read(wpath(L"kept")), "old");
  EXPECT_EQ(names(), (std::vector<std::wstring>{L"kept"}));
}

TEST_F(Outputs, CommittedTogetherOrNotAtAll) {
  put(wpath(L"trace"), "old trace");
  fs::create_directories(wpath(L"gone"));
  OutputFile trace;
  trace.open(path(L"trace"), false);
  trace.write("new trace");
  OutputFile screenshot;
  screenshot.open(path(L"gone\\shot.png"), false);
  screenshot.write("new picture");
  // The second one's folder goes before the commit: it cannot be put in place, and the first,
  // already in place, is taken back.
  screenshot.abandon();
  screenshot.open(path(L"gone\\shot.png"), false);
  screenshot.write("new picture");
  ASSERT_TRUE(MoveFileExW(wpath(L"gone").c_str(), wpath(L"moved").c_str(), 0) ||
              GetLastError() != 0);
  if (fs::exists(wpath(L"gone"))) {
    GTEST_SKIP() << "the folder of an open file cannot be moved here";
  }
  EXPECT_THROW(OutputFile::commitTogether({&trace, &screenshot}), records::OutputError);
  EXPECT_EQ(read(wpath(L"trace")), "old trace");
  EXPECT_EQ(names(), (std::vector<std::wstring>{L"moved", L"trace"}));
}

TEST_F(Outputs, RefusedWithTheReason) {
  fs::create_directories(wpath(L"folder"));
  put(wpath(L"read-only"), "old");
  ASSERT_TRUE(SetFileAttributesW(wpath(L"read-only").c_str(), FILE_ATTRIBUTE_READONLY));
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {"", "cannot write an empty file name"},
      {path(L"folder"), ": Is a directory"},
      // The path as it was given, its backslashes single.
      {path(L"no-folder\\trace"), path(L"no-folder\\trace") + ": No such file or directory"},
      {path(L"read-only"), ": Permission denied"},
      {std::string("bad-\xff-utf8"), "bad-\\xff-utf8"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.path);
    OutputFile output;
    try {
      output.open(test.path, false);
      ADD_FAILURE() << "opened";
    } catch (const records::OutputError& error) {
      EXPECT_NE(std::string(error.what()).find(test.message), std::string::npos) << error.what();
    }
  }
  SetFileAttributesW(wpath(L"read-only").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Outputs, TheNullDeviceIsWrittenStraightAndSharedByAll) {
  OutputFile output;
  output.open("NUL", false);
  EXPECT_EQ(output.mode(), OutputFile::Mode::stream);
  output.write("anything\n");
  output.commit();
  EXPECT_FALSE(outputIdentity("NUL", false));
}

using Identities = Folder;

TEST_F(Identities, OneFileByEveryNameAndNoOther) {
  put(wpath(L"demo"), "x");
  ASSERT_TRUE(CreateHardLinkW(wpath(L"link").c_str(), wpath(L"demo").c_str(), nullptr));
  put(wpath(L"other"), "x");
  const auto demo = existingIdentity(path(L"demo"));
  ASSERT_TRUE(demo);
  EXPECT_EQ(outputIdentity(path(L"DEMO"), false), demo);
  EXPECT_EQ(outputIdentity(path(L"link"), false), demo);
  EXPECT_EQ(outputIdentity(path(L"folder\\..\\demo"), false), demo);
  EXPECT_NE(outputIdentity(path(L"other"), false), demo);
  // Files not made yet: one name, whatever its case.
  EXPECT_EQ(outputIdentity(path(L"new.trace"), false), outputIdentity(path(L"NEW.Trace"), false));
  EXPECT_NE(outputIdentity(path(L"new.trace"), false), outputIdentity(path(L"new.png"), false));
  EXPECT_FALSE(outputIdentity(path(L"no-folder\\new"), false));
}

using Names = Folder;

TEST_F(Names, BeyondAsciiAreWrittenAndReadAsUtf8) {
  const std::wstring name = L"d\u00e9mo \u540d\u524d \U0001F40D.demo";
  {
    OutputFile output;
    output.open(path(name), false);
    output.write("TANGLEBURR-DEMO 1\ntime-of-day 4300\nkey 3 57\nend 9\n");
    output.commit();
  }
  EXPECT_EQ(names(), std::vector<std::wstring>{name});
  const records::Demo demo = readDemoFile(path(name));
  EXPECT_EQ(demo.events.size(), 1U);
  EXPECT_EQ(demo.endTick, 9U);
  try {
    readDemoFile(path(L"\u00fcber-nothing.demo"));
    ADD_FAILURE() << "read";
  } catch (const records::DemoError& error) {
    EXPECT_NE(std::string(error.what())
                  .find("\xc3\xbc"
                        "ber-nothing.demo: cannot open: No such file"),
              std::string::npos)
        << error.what();
  }
}

// A file is read as the file even when its name holds "#run="; a name that holds it and is no
// file is a run link.
TEST_F(Names, AFileWhoseNameHoldsTheLinkMarkIsAFile) {
  {
    OutputFile output;
    output.open(path(L"my#run=1.demo"), false);
    output.write("TANGLEBURR-DEMO 1\ntime-of-day 4300\nkey 3 57\nend 9\n");
    output.commit();
  }
  EXPECT_EQ(readDemoOrLink(path(L"my#run=1.demo")).endTick, 9U);
  try {
    readDemoOrLink(path(L"gone#run=1.demo"));
    ADD_FAILURE() << "read";
  } catch (const records::DemoError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("the run link: ", 0), 0U) << error.what();
  }
}

using Screenshots = Folder;

TEST_F(Screenshots, EachANewFileInAFolderMadeIfMissing) {
  const std::string folder = path(L"Bilder \u00e9t\u00e9\\new");
  std::string error;
  const auto first = saveNewPicture(folder, "shot.png", "one", error);
  const auto second = saveNewPicture(folder, "shot.png", "two", error);
  ASSERT_TRUE(first && second) << error;
  EXPECT_EQ(*second, folder + "\\shot-2.png");
  EXPECT_EQ(read(wpath(L"Bilder \u00e9t\u00e9\\new\\shot.png")), "one");
  EXPECT_EQ(read(wpath(L"Bilder \u00e9t\u00e9\\new\\shot-2.png")), "two");
  EXPECT_TRUE(userPicturesFolder());
}

using BestScores = Folder;

TEST_F(BestScores, KeptInOrderWithEachGamesDemo) {
  const std::string folder = path(L"d\u00e9j\u00e0\\tangleburr");
  std::vector<std::string> notes;
  const SettingsNote note = [&](const std::string& line) { notes.push_back(line); };
  EXPECT_TRUE(readBestScores(folder, note).empty());
  const std::time_t when = 1798200000;
  EXPECT_EQ(recordBestScore(folder, 7, "TANGLEBURR-DEMO 1\n", note, when), 0U);
  EXPECT_EQ(recordBestScore(folder, 9, "TANGLEBURR-DEMO 1\n", note, when), 0U);
  // The same score in the same second: a demo of its own.
  EXPECT_EQ(recordBestScore(folder, 9, "TANGLEBURR-DEMO 1\n# second\n", note, when), 1U);
  const std::vector<BestScore> best = readBestScores(folder, note);
  ASSERT_EQ(best.size(), 3U);
  EXPECT_EQ(best[0].score, 9);
  EXPECT_EQ(best[2].score, 7);
  EXPECT_NE(best[0].demo, best[1].demo);
  EXPECT_EQ(read(wpath(L"d\u00e9j\u00e0\\tangleburr") / best[2].demo), "TANGLEBURR-DEMO 1\n");
  EXPECT_EQ(read(wpath(L"d\u00e9j\u00e0\\tangleburr") / best[1].demo),
            "TANGLEBURR-DEMO 1\n# second\n");
  EXPECT_TRUE(notes.empty()) << notes[0];
  const auto where = userFolder(UserFolder::bestScores);
  ASSERT_TRUE(where);
  EXPECT_NE(where->find("\\tangleburr"), std::string::npos) << *where;
}

// Lets threads go together once all have come. Not std::latch: with mingw's libstdc++ (no
// futex) its wait reads the count, then sleeps on a condition variable that the last arrival
// wakes without that lock, so a thread that read the count just before sleeps for good.
class StartGate {
 public:
  explicit StartGate(std::size_t expected) : left_(expected) {}

  void arriveAndWait() {
    std::unique_lock lock(mutex_);
    if (--left_ == 0) {
      open_.notify_all();
      return;
    }
    open_.wait(lock, [this]() { return left_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable open_;
  std::size_t left_;
};

// Games ended at once by several programs are all kept: the list is read again and written
// under LockFileEx's lock, each program's handle its own.
TEST_F(BestScores, GamesEndedAtOnceAreAllKept) {
  for (int round = 0; round < 5; ++round) {
    const std::string folder = path(L"round " + std::to_wstring(round));
    StartGate start(kBestScoresKept);
    std::vector<std::thread> programs;
    for (std::size_t i = 0; i < kBestScoresKept; ++i) {
      programs.emplace_back([&, i]() {
        start.arriveAndWait();
        recordBestScore(
            folder, static_cast<int>(i + 1), "TANGLEBURR-DEMO 1\n", [](const std::string&) {},
            1798200000);
      });
    }
    for (std::thread& program : programs) {
      program.join();
    }
    const SettingsNote note = [](const std::string&) {};
    ASSERT_EQ(readBestScores(folder, note).size(), kBestScoresKept) << "round " << round;
  }
}

using RememberedSettings = Folder;

TEST_F(RememberedSettings, WrittenWithItsFoldersAndReadBack) {
  const std::string file = path(L"app data\\tangleburr\\settings");
  std::vector<std::string> notes;
  const SettingsNote note = [&](const std::string& line) { notes.push_back(line); };
  EXPECT_EQ(readSettingsFile(file, note), RememberedWindow{});
  ASSERT_EQ(notes.size(), 1U);
  EXPECT_NE(notes[0].find("no remembered settings in"), std::string::npos);
  const RememberedWindow settings{WindowSize{960, 720}, false};
  ASSERT_TRUE(writeSettingsFile(file, {}, settings, note));
  EXPECT_EQ(readSettingsFile(file, note), settings);
  EXPECT_EQ(read(wpath(L"app data\\tangleburr\\settings")), formatSettings(settings));
  put(wpath(L"app data\\tangleburr\\settings"), "window 1 2 3\n");
  notes.clear();
  EXPECT_EQ(readSettingsFile(file, note), RememberedWindow{});
  ASSERT_EQ(notes.size(), 1U);
  EXPECT_NE(notes[0].find("are corrupt"), std::string::npos) << notes[0];
  // Only what changed is written over what the file holds now.
  put(wpath(L"app data\\tangleburr\\settings"), "window 960 720\npace 90\n");
  RememberedWindow moved = settings;
  moved.position = WindowPosition{4, 5};
  ASSERT_TRUE(writeSettingsFile(file, settings, moved, note));
  RememberedWindow both = moved;
  both.pace = 90;
  both.fullscreen.reset();  // unchanged, so as the file has it now
  EXPECT_EQ(readSettingsFile(file, note), both);
  const auto where = settingsFilePath();
  ASSERT_TRUE(where);
  EXPECT_NE(where->find("\\tangleburr\\settings"), std::string::npos) << *where;
}

TEST(StandardInput, APipeIsRedirectedReadByteByByteAndWaitedFor) {
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 0));
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(reader), _O_RDONLY | _O_BINARY);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(isRedirected(fd));
  EXPECT_FALSE(waitReadable(-1, fd, std::chrono::milliseconds(30)).second);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(writer, "\x01\xff", 2, &written, nullptr));
  EXPECT_TRUE(waitReadable(-1, fd, std::chrono::seconds(5)).second);
  EXPECT_EQ(readByte(fd), 0x01);
  EXPECT_EQ(readByte(fd), 0xff);
  CloseHandle(writer);
  EXPECT_TRUE(waitReadable(-1, fd, std::chrono::seconds(5)).second);  // its end
  EXPECT_EQ(readByte(fd), std::nullopt);
  _close(fd);
  EXPECT_FALSE(isRedirected(-1));
}

// What a wait that a request does not end by itself is woken by (the window's on Windows).
std::atomic<int> wakes{0};
void countWake() { wakes.fetch_add(1); }

TEST(TerminationRequests, TheSessionsEndIsNotedAndWaitsForTheRun) {
  std::thread sender;
  {
    const TerminationSignals requests(TerminationSignals::Interrupt::ends);
    EXPECT_EQ(TerminationSignals::received(), 0);
    const HWND window = FindWindowW(L"TangleburrSessionWatch", nullptr);
    if (window == nullptr) {
      GTEST_SKIP() << "no windows here (Wine without a display)";
    }
    wakes.store(0);
    TerminationSignals::setWake(countWake);
    sender =
        std::thread([window]() { SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF); });
    for (int i = 0; i < 500 && TerminationSignals::received() == 0; ++i) {
      Sleep(10);
    }
    EXPECT_EQ(TerminationSignals::received(), CTRL_LOGOFF_EVENT + 1);
    EXPECT_GE(wakes.load(), 1) << "the request woke the waits";
    TerminationSignals::setWake(nullptr);
    try {
      TerminationSignals::endProgramIfReceived();
      ADD_FAILURE() << "no end";
    } catch (const services::ProgramExit& exit) {
      EXPECT_EQ(exit.status, 0);
      EXPECT_EQ(exit.cause, services::ExitCause::terminated);
    }
  }  // the run is over: the session may end
  sender.join();
  const TerminationSignals again;
  EXPECT_EQ(TerminationSignals::received(), 0);
}

TEST(TerminationRequests, CtrlBreakEndsAndCtrlCOnlyWhereAsked) {
  if (GetConsoleWindow() == nullptr && !AllocConsole()) {
    GTEST_SKIP() << "no console to send events in";
  }
  for (const auto interrupt :
       {TerminationSignals::Interrupt::ignored, TerminationSignals::Interrupt::ends}) {
    const TerminationSignals requests(interrupt);
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
      GTEST_SKIP() << "console events cannot be sent here";
    }
    Sleep(200);
    EXPECT_EQ(TerminationSignals::received() != 0,
              interrupt == TerminationSignals::Interrupt::ends);
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0));
    for (int i = 0; i < 100 && TerminationSignals::received() == 0; ++i) {
      Sleep(10);
    }
    EXPECT_NE(TerminationSignals::received(), 0);
  }
}

}  // namespace
}  // namespace tangleburr::hosts::windows
