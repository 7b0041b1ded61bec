// Outputs on file systems and files where the usual replace cannot work, each made for the test
// where this machine allows it (root, FUSE and bindfs, chattr), skipped with a message where not:
// a FUSE file system without files of no name, one that refuses a reservation that keeps the size,
// a file that something is mounted on, before the run or during it, an append-only file, a
// control file of /proc; and the locks of the best scores and the settings behind FUSE.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>

#include "cli_support.h"
#include "player_files/best_scores_file.h"
#include "player_files/settings_file.h"

namespace tangleburr::cli_test {
namespace {

namespace fs = std::filesystem;

// Runs a shell command quietly; true when it succeeded.
bool shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string shellWord(const std::string& text) { return "'" + text + "'"; }

// A mount made for a test and taken away at its end.
class Mount {
 public:
  Mount(const std::string& command, std::string point, bool fuse)
      : point_(std::move(point)), fuse_(fuse) {
    made_ = ::geteuid() == 0 && shell(command);
  }
  ~Mount() {
    if (made_) {
      shell(fuse_ ? "fusermount3 -u " + shellWord(point_) : "umount " + shellWord(point_));
    }
  }
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;
  bool made() const { return made_; }

 private:
  std::string point_;
  bool fuse_;
  bool made_ = false;
};

// bindfs shows `from` at `to` through FUSE: no O_TMPFILE, no FALLOC_FL_KEEP_SIZE.
std::unique_ptr<Mount> bindfs(const std::string& from, const std::string& to) {
  fs::create_directories(to);
  return std::make_unique<Mount>("bindfs " + shellWord(from) + " " + shellWord(to), to, true);
}

// A few games that each run into the right wall: some 800 ticks, a trace of about 37 kB.
std::string someGames() {
  std::string text = "TANGLEBURR-DEMO 1\ntime-of-day 43200\nkey 1 57\n";
  for (int game = 1; game <= 5; ++game) {
    const std::string tick = std::to_string(500 * game);
    text += "key " + tick + " 1\nkey " + tick + " 57\n";
  }
  return text + "end 2600\n";
}

std::string traceOf(const std::string& demo) {
  ScratchFolder folder;
  EXPECT_EQ(runApp({"--playback", demo, "--headless", "--trace", folder.path("t")}).status, 0);
  return readFile(folder.path("t"));
}

// Runs the binary with the arguments, whose last output is the FIFO `fifo`, on a thread: `during`
// is called while the run waits for the FIFO's reader (it has opened the other outputs by then),
// and then the FIFO is read to its end.
ProcessResult runAroundAFifoWait(const std::vector<std::string>& arguments, const std::string& fifo,
                                 const std::function<void()>& during, ProcessSetup setup = {}) {
  ProcessResult result{};
  std::atomic<bool> done{false};
  std::thread run([&]() {
    result = runProcess(TANGLEBURR_BINARY, arguments, setup);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the outputs open in milliseconds
  during();
  // Read without blocking, so that a run that never opens the FIFO is not waited for.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  char chunk[65536];
  while (reader >= 0 && !done) {
    pollfd ready{reader, POLLIN, 0};
    if (::poll(&ready, 1, 100) > 0 && ::read(reader, chunk, sizeof chunk) <= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (reader >= 0) {
    ::close(reader);
  }
  run.join();
  return result;
}

// Where the file system has no files of no name, the new file is made only when the outputs are
// written: while the run goes on, the folder holds nothing new, so that a killed run leaves
// nothing behind. The trace is whole in the end.
TEST(FileSystems, NoTemporaryFileStaysForTheRunWithoutUnnamedFiles) {
  ScratchFolder folder;
  fs::create_directory(folder.path("real"));
  const auto mount = bindfs(folder.path("real"), folder.path("fuse"));
  if (!mount->made()) {
    GTEST_SKIP() << "needs root, FUSE and bindfs";
  }
  writeFile(folder.path("fuse/trace"), "old\n");
  ASSERT_TRUE(makeFifo(folder.path("fifo")));
  std::vector<std::string> during;
  writeFile(folder.path("some.demo"), someGames());
  const std::vector<std::string> arguments = {
      "--playback",   folder.path("some.demo"), "--headless", "--trace", folder.path("fuse/trace"),
      "--screenshot", folder.path("fifo")};
  const ProcessResult played = runAroundAFifoWait(arguments, folder.path("fifo"), [&]() {
    for (const auto& entry : fs::directory_iterator(folder.path("real"))) {
      during.push_back(entry.path().filename().string());
    }
  });
  EXPECT_EQ(played.status, 0) << played.err;
  EXPECT_EQ(during, std::vector<std::string>{"trace"}) << "files beside the trace mid-run";
  EXPECT_EQ(readFile(folder.path("real/trace")), traceOf(folder.path("some.demo")));
}

// The best scores and the settings behind FUSE (no files of no name, locks kept by the kernel for
// a file system that has none of its own): games ended at once are all kept, and so are the
// settings that programs at once write, each its own.
TEST(FileSystems, TheLocksHoldBehindFuse) {
  ScratchFolder folder;
  fs::create_directory(folder.path("real"));
  const auto mount = bindfs(folder.path("real"), folder.path("fuse"));
  if (!mount->made()) {
    GTEST_SKIP() << "needs root, FUSE and bindfs";
  }
  const std::string best = folder.path("fuse/best");
  const std::string settings = folder.path("fuse/settings");
  const std::vector<hosts::RememberedWindow> changes = {
      {hosts::WindowSize{800, 600}},
      {std::nullopt, true},
      {std::nullopt, std::nullopt, hosts::WindowPosition{5, 6}},
      {std::nullopt, std::nullopt, std::nullopt, hosts::Scaling::integer},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 77},
  };
  std::latch start(static_cast<std::ptrdiff_t>(2 * changes.size()));
  std::vector<std::thread> programs;
  std::vector<std::string> said;
  std::mutex saying;
  const hosts::SettingsNote note = [&](const std::string& line) {
    const std::lock_guard<std::mutex> hold(saying);
    said.push_back(line);
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    programs.emplace_back([&, i]() {
      start.arrive_and_wait();
      hosts::recordBestScore(best, static_cast<int>(i + 1), "TANGLEBURR-DEMO 1\n", note,
                             1798200000);
    });
    programs.emplace_back([&, i]() {
      start.arrive_and_wait();
      hosts::writeSettingsFile(settings, {}, changes[i], note);
    });
  }
  for (std::thread& program : programs) {
    program.join();
  }
  EXPECT_EQ(said, std::vector<std::string>{});
  EXPECT_EQ(hosts::readBestScores(best, note).size(), hosts::kBestScoresKept);
  EXPECT_EQ(hosts::readSettingsFile(settings, note),
            (hosts::RememberedWindow{hosts::WindowSize{800, 600}, true, hosts::WindowPosition{5, 6},
                                     hosts::Scaling::integer, 77}));
}

// A full disk behind a FUSE file system that refuses FALLOC_FL_KEEP_SIZE, with a file that must
// be written in place (a sticky folder, a file of another owner, run as nobody): the room is
// reserved the plain way, the disk is found full before the old file is touched, and the old
// file stays whole.
TEST(FileSystems, AFullDiskBehindFuseLeavesTheOldFileWhole) {
  const auto runner = asAnotherUser();
  if (!runner) {
    GTEST_SKIP() << "needs root, to run as another user";
  }
  ScratchFolder folder;
  fs::permissions(folder.path(""), static_cast<fs::perms>(0755));
  fs::create_directory(folder.path("disk"));
  const Mount disk("mount -t tmpfs -o size=256k tmpfs " + shellWord(folder.path("disk")),
                   folder.path("disk"), false);
  if (!disk.made()) {
    GTEST_SKIP() << "needs root, to mount a small tmpfs";
  }
  const auto fuse = bindfs(folder.path("disk"), folder.path("fuse"));
  if (!fuse->made()) {
    GTEST_SKIP() << "needs FUSE and bindfs";
  }
  fs::create_directory(folder.path("disk/place"));
  const std::string old = "an older trace\n" + std::string(3000, 'x') + "\n";
  writeFile(folder.path("disk/place/trace"), old);
  fs::permissions(folder.path("disk/place/trace"), static_cast<fs::perms>(0666));
  fs::permissions(folder.path("disk/place"), static_cast<fs::perms>(01777));
  // Everything but 16 kB of the disk taken: the new trace needs about 37 kB.
  {
    const int filler = ::open(folder.path("disk/filler").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'f');
    while (::write(filler, block.data(), block.size()) == static_cast<ssize_t>(block.size())) {
    }
    const off_t full = ::lseek(filler, 0, SEEK_CUR);
    ASSERT_EQ(::ftruncate(filler, full > 16384 ? full - 16384 : 0), 0);
    ::close(filler);
  }
  ScratchFolder copies;
  const std::string binary = readableCopy(copies, TANGLEBURR_BINARY);
  writeFile(copies.path("some.demo"), someGames());
  fs::permissions(copies.path("some.demo"), static_cast<fs::perms>(0644));
  ProcessSetup setup;
  setup.runner = *runner;
  const ProcessResult result = runProcess(binary,
                                          {"--playback", copies.path("some.demo"), "--headless",
                                           "--trace", folder.path("fuse/place/trace")},
                                          setup);
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << result.err;
  EXPECT_TRUE(readFile(folder.path("disk/place/trace")) == old) << "the old trace was changed";
}

// A file that something is mounted on cannot be replaced by a rename (EBUSY): it is written in
// place, whether the mount was there from the start or came during the run.
TEST(FileSystems, AFileWithSomethingMountedOnItIsWrittenInPlace) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root, to bind-mount a file";
  }
  ScratchFolder folder;
  const std::string expected = traceOf(demoPath("steering.demo"));
  for (const bool mountedDuringTheRun : {false, true}) {
    SCOPED_TRACE(mountedDuringTheRun ? "mounted during the run" : "mounted before");
    writeFile(folder.path("trace"), "old\n");
    writeFile(folder.path("mounted"), "mounted\n");
    ASSERT_TRUE(makeFifo(folder.path("fifo")));
    const std::string mountCommand =
        "mount --bind " + shellWord(folder.path("mounted")) + " " + shellWord(folder.path("trace"));
    std::unique_ptr<Mount> mount;
    const auto mountIt = [&]() {
      mount = std::make_unique<Mount>(mountCommand, folder.path("trace"), false);
    };
    if (!mountedDuringTheRun) {
      mountIt();
      if (!mount->made()) {
        GTEST_SKIP() << "cannot bind-mount a file here";
      }
    }
    const ProcessResult result =
        runAroundAFifoWait({"--playback", demoPath("steering.demo"), "--headless", "--trace",
                            folder.path("trace"), "--screenshot", folder.path("fifo")},
                           folder.path("fifo"), [&]() {
                             if (mountedDuringTheRun) {
                               mountIt();
                             }
                           });
    ASSERT_TRUE(mount->made());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(folder.path("trace")), expected);
    mount.reset();
    EXPECT_EQ(readFile(folder.path("mounted")), expected) << "written through the mount";
    EXPECT_EQ(readFile(folder.path("trace")), "old\n") << "the file under the mount";
    fs::remove(folder.path("fifo"));
  }
}

// A file that may only be appended to (chattr +a) can be given no new contents: it is refused
// when the outputs are opened, before anything waits or plays, and stays as it was.
TEST(FileSystems, AnAppendOnlyFileIsRefusedAtTheStart) {
  ScratchFolder folder;
  writeFile(folder.path("trace"), "old\n");
  if (::geteuid() != 0 || !shell("chattr +a " + shellWord(folder.path("trace")))) {
    GTEST_SKIP() << "needs root and a file system with chattr +a";
  }
  struct Unset {
    std::string path;
    ~Unset() { shell("chattr -a " + shellWord(path)); }
  } unset{folder.path("trace")};
  ASSERT_TRUE(makeFifo(folder.path("fifo")));
  const ProcessResult result =
      runAroundAFifoWait({"--playback", demoPath("steering.demo"), "--headless", "--trace",
                          folder.path("trace"), "--screenshot", folder.path("fifo")},
                         folder.path("fifo"), [] {});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("Operation not permitted"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("waiting for"), std::string::npos) << "refused only after a wait";
  EXPECT_EQ(readFile(folder.path("trace")), "old\n");
}

// A control file of /proc takes the bytes as they come: it is written straight, neither renamed
// over nor written at an offset.
TEST(FileSystems, AProcFileIsWrittenStraight) {
  const ProcessResult result = runProcess(
      TANGLEBURR_BINARY,
      {"--playback", demoPath("steering.demo"), "--headless", "--trace", "/proc/self/comm"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace tangleburr::cli_test
