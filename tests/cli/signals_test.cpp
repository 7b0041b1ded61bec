// The binary and the signals that end it: a headless run ended by any of them writes its outputs
// and leaves no temporary file, with the documented status; and a FIFO at the other end of a
// file is waited for, saying so, until a signal ends the wait.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "cli_support.h"

namespace tangleburr::cli_test {
namespace {

// A child process of the binary whose standard output or standard error is a pipe read here.
class Child {
 public:
  // `watched` is 1 or 2: the descriptor that goes to the pipe; the other goes to /dev/null.
  Child(const std::vector<std::string>& arguments, int watched) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
      throw std::runtime_error("no pipe");
    }
    std::vector<std::string> argv{TANGLEBURR_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (auto& argument : argv) {
      pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(ends[1], watched);
      ::dup2(null, 3 - watched);
      ::execv(pointers[0], pointers.data());
      ::_exit(127);
    }
    ::close(ends[1]);
    pipe_ = ends[0];
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(pipe_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Reads the pipe until `text` has come (true) or its end or `seconds` (false): only a guard
  // against a hang.
  bool readUntil(const std::string& text, int seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (read_.find(text) == std::string::npos) {
      pollfd ready{pipe_, POLLIN, 0};
      if (std::chrono::steady_clock::now() > deadline || ::poll(&ready, 1, 100) < 0) {
        return false;
      }
      if (ready.revents != 0) {
        char chunk[65536];
        const ssize_t got = ::read(pipe_, chunk, sizeof chunk);
        if (got <= 0) {
          return false;
        }
        read_.append(chunk, static_cast<std::size_t>(got));
      }
    }
    return true;
  }
  // Everything up to the pipe's end, then the exit status (-1 when a signal ended it).
  int finish() {
    readUntil(std::string(1, '\0'));  // no NUL comes: reads to the end
    if (pid_ < 0) {
      return -1;  // already waited for
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Waits for the end without reading the pipe, `seconds` at most: the exit status (-1 when a
  // signal ended it), or nothing when it has not ended by then.
  std::optional<int> exitWithin(int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        return std::nullopt;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  void signal(int number) const { ::kill(pid_, number); }
  // Waits until the process holds a file open in `folder` that has no name there: the output it
  // writes aside (true), or until `seconds` have passed (false): only a guard against a hang.
  bool waitForOutputAside(const std::string& folder, int seconds = 30) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    const std::string descriptors = "/proc/" + std::to_string(pid_) + "/fd";
    while (std::chrono::steady_clock::now() < deadline) {
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(descriptors, error)) {
        const auto target = std::filesystem::read_symlink(entry.path(), error).string();
        if (target.starts_with(folder + "/") && target.ends_with("(deleted)")) {
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  const std::string& read() const { return read_; }

 private:
  pid_t pid_ = -1;
  int pipe_ = -1;
  std::string read_;
};

// Two thousand games that each run into the right wall: some 240,000 ticks.
std::string longDemo() {
  std::string text = "TANGLEBURR-DEMO 1\ntime-of-day 43200\nkey 1 57\n";
  for (int game = 1; game <= 2000; ++game) {
    const std::string tick = std::to_string(1000 * game);
    text += "key " + tick + " 1\nkey " + tick + " 57\n";
  }
  return text;
}

TEST(Signals, EachEndsAHeadlessRunWithItsStatusAndTheOutputsWritten) {
  struct Case {
    int signal;
    int status;
  };
  const Case cases[] = {{SIGTERM, 0},
                        {SIGHUP, 0},
                        {SIGINT, 0},
                        {SIGQUIT, 128 + SIGQUIT},
                        {SIGUSR1, 128 + SIGUSR1},
                        {SIGALRM, 128 + SIGALRM},
                        {SIGRTMIN + 2, 128 + SIGRTMIN + 2}};
  ScratchFolder folder;
  writeFile(folder.path("long.demo"), longDemo());
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    const std::string shot = folder.path("shot.png");
    Child child({"--playback", folder.path("long.demo"), "--headless", "--trace", "-",
                 "--screenshot", shot},
                1);
    ASSERT_TRUE(child.readUntil("\ntick 1 ")) << "the run started";
    child.signal(c.signal);
    EXPECT_EQ(child.finish(), c.status);
    const std::string& trace = child.read();
    EXPECT_EQ(trace.back(), '\n') << "whole lines";
    EXPECT_FALSE(parseTrace(trace).ticks.empty());
    EXPECT_EQ(decodePng(readFile(shot)).width, 320);
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"long.demo", "shot.png"}));
    std::filesystem::remove(shot);
  }
}

// A FIFO that no one has opened at the other end: the program says on standard error what it
// waits for, and SIGTERM ends the wait, with status 0 and no file changed.
TEST(Signals, AFifoIsWaitedForSayingSoUntilSigterm) {
  ScratchFolder folder;
  ASSERT_EQ(::mkfifo(folder.path("fifo").c_str(), 0600), 0);
  writeFile(folder.path("old"), "old\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string said;
  };
  const Case cases[] = {
      {{"--playback", folder.path("fifo"), "--headless", "--trace", folder.path("old")},
       "tangleburr: waiting for a writer of the FIFO " + folder.path("fifo")},
      {{"--playback", demoPath("steering.demo"), "--headless", "--screenshot", folder.path("old"),
        "--trace", folder.path("fifo")},
       "tangleburr: waiting for a reader of the FIFO " + folder.path("fifo")},
      {{"--playback", demoPath("steering.demo"), "--trace", folder.path("fifo")},
       "tangleburr: waiting for a reader of the FIFO " + folder.path("fifo")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    Child child(c.arguments, 2);
    ASSERT_TRUE(child.readUntil("\n")) << child.read();
    EXPECT_EQ(child.read().rfind(c.said, 0), 0U) << child.read();
    child.signal(SIGTERM);
    EXPECT_EQ(child.finish(), 0);
    EXPECT_EQ(std::count(child.read().begin(), child.read().end(), '\n'), 1) << child.read();
    EXPECT_EQ(readFile(folder.path("old")), "old\n");
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"fifo", "old"}));
  }
}

// Before the window opens, Ctrl+C (SIGINT) ends a wait for a FIFO as it would on a terminal,
// with status 0 and no file changed; only the window itself takes the keyboard from it.
TEST(Signals, CtrlCEndsAWaitBeforeTheWindowOpens) {
  ScratchFolder folder;
  ASSERT_TRUE(makeFifo(folder.path("fifo")));
  writeFile(folder.path("old"), "old\n");
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"--playback", folder.path("fifo")},
           {"--trace", folder.path("fifo"), "--record", folder.path("old")}}) {
    SCOPED_TRACE(arguments[0]);
    Child child(arguments, 2);
    ASSERT_TRUE(child.readUntil("\n")) << child.read();
    EXPECT_NE(child.read().find("waiting for"), std::string::npos) << child.read();
    child.signal(SIGINT);
    const auto status = child.exitWithin(5);
    ASSERT_TRUE(status.has_value()) << "Ctrl+C did not end the wait";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(readFile(folder.path("old")), "old\n");
  }
}

// A trace into a pipe that no one reads blocks the run's writes, not its end: SIGTERM ends it
// at once, with status 0 and the screenshot written, as it ends any other run.
TEST(Signals, AnUnreadTraceKeepsNoSignalWaiting) {
  ScratchFolder folder;
  writeFile(folder.path("long.demo"), longDemo());
  const std::string shot = folder.path("shot.png");
  Child child(
      {"--playback", folder.path("long.demo"), "--headless", "--trace", "-", "--screenshot", shot},
      1);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the pipe is full by then
  child.signal(SIGTERM);
  const auto status = child.exitWithin(10);
  ASSERT_TRUE(status.has_value()) << "SIGTERM waited for the trace's reader";
  EXPECT_EQ(*status, 0);
  child.finish();  // what the full pipe held: whole lines, though the run stopped writing
  ASSERT_FALSE(child.read().empty());
  EXPECT_EQ(child.read().back(), '\n') << "whole lines";
  EXPECT_FALSE(parseTrace(child.read()).ticks.empty());
  EXPECT_EQ(decodePng(readFile(shot)).width, 320);
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"long.demo", "shot.png"}));
}

// An input that keeps coming faster than it is read (a pipe from `yes`), so that the program
// never waits for it, does not keep the termination signals out: each ends the read at once,
// well before the most that a demo may hold, with its status and no file changed.
TEST(Signals, EachEndsTheReadOfADemoThatKeepsComing) {
  struct Case {
    int signal;
    int status;
  };
  const Case cases[] = {{SIGTERM, 0}, {SIGINT, 0}, {SIGUSR1, 128 + SIGUSR1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    ScratchFolder folder;
    ASSERT_EQ(::mkfifo(folder.path("fifo").c_str(), 0600), 0);
    writeFile(folder.path("old"), "old\n");
    const EndlessWriter writer(folder.path("fifo"), "TANGLEBURR-DEMO 1\n", "# more to come\n", {},
                               std::size_t{256} << 20);
    Child child({"--playback", folder.path("fifo"), "--headless", "--trace", folder.path("old")},
                2);
    ASSERT_TRUE(writer.waitForReader());  // the program's signal handlers are in place by then
    while (writer.written() < (std::size_t{1} << 20)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    child.signal(c.signal);
    EXPECT_EQ(child.finish(), c.status) << child.read();
    EXPECT_EQ(readFile(folder.path("old")), "old\n");
  }
}

// --clip's pass takes SIGTERM and SIGINT as a run does: it stops at once, the clip's file stays
// as it was, one line says that the clip was not written, and the status is the signal's.
TEST(Signals, EachStopsAClipLeavingTheOldFile) {
  struct Case {
    const char* what;
    int signal;
    bool headless;
  };
  const Case cases[] = {{"SIGTERM, headless", SIGTERM, true},
                        {"SIGINT, headless", SIGINT, true},
                        {"SIGINT before a window", SIGINT, false},
                        {"SIGTERM before a window", SIGTERM, false}};
  ScratchFolder folder;
  writeFile(folder.path("long.demo"), longDemo());
  writeFile(folder.path("old.webp"), "old\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> arguments = {"--playback", folder.path("long.demo"), "--clip",
                                          folder.path("old.webp")};
    if (c.headless) {
      arguments.emplace_back("--headless");
    }
    Child child(arguments, 2);
    ASSERT_TRUE(child.waitForOutputAside(
        std::filesystem::path(folder.path("long.demo")).parent_path().string()))
        << "the clip's pass began";
    child.signal(c.signal);
    const auto status = child.exitWithin(30);
    ASSERT_TRUE(status.has_value()) << "the clip went on";
    EXPECT_EQ(*status, 0);
    child.finish();
    EXPECT_EQ(std::count(child.read().begin(), child.read().end(), '\n'), 1) << child.read();
    EXPECT_NE(child.read().find("the clip was not written"), std::string::npos) << child.read();
    EXPECT_EQ(readFile(folder.path("old.webp")), "old\n");
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"long.demo", "old.webp"}));
  }
}

// --race reads the raced run through once before the window opens; SIGTERM and SIGINT stop that
// pass as they stop a wait for a file: at once, before any window, every file as it was.
TEST(Signals, EachStopsARacedRunsFirstPassLeavingTheOldFile) {
  ScratchFolder folder;
  writeFile(folder.path("long.demo"), longDemo());
  writeFile(folder.path("old.demo"), "old\n");
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    Child child({"--race", folder.path("long.demo"), "--record", folder.path("old.demo")}, 2);
    ASSERT_TRUE(child.waitForOutputAside(
        std::filesystem::path(folder.path("long.demo")).parent_path().string()))
        << "the outputs were opened: the pass began";
    child.signal(signal);
    const auto status = child.exitWithin(30);
    ASSERT_TRUE(status.has_value()) << "the pass went on";
    EXPECT_EQ(*status, 0) << child.read();
    child.finish();
    EXPECT_EQ(readFile(folder.path("old.demo")), "old\n");
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"long.demo", "old.demo"}));
  }
}

}  // namespace
}  // namespace tangleburr::cli_test
