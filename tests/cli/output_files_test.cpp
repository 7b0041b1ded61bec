// Where the run's outputs go and what becomes of the files they replace: links, modes and owners,
// names of descriptors, folders where no rename can work, outputs that are one file, runs that
// fail before the game, and faults at the end that must leave the trace and the screenshot
// together.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "cli_support.h"

namespace tangleburr::cli_test {
namespace {

namespace fs = std::filesystem;

const std::string kDemo = demoPath("steering.demo");

int lineCount(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

struct stat statOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

// The trace of the demo, as a plain run writes it.
std::string referenceTrace(const std::string& demo = kDemo) {
  ScratchFolder folder;
  EXPECT_EQ(runApp({"--playback", demo, "--headless", "--trace", folder.path("t")}).status, 0);
  return readFile(folder.path("t"));
}

ProcessResult runBinary(const std::vector<std::string>& arguments, ProcessSetup setup = {}) {
  return runProcess(TANGLEBURR_BINARY, arguments, setup);
}

// Each case makes some files, names one of them (or a link to one) as the trace, and says
// which file must then hold the trace and which must be as they were.
TEST(OutputFiles, AreWrittenThroughLinksKeepingModeAndOwner) {
  struct Case {
    const char* name;
    std::function<void(const ScratchFolder&)> make;
    const char* given;                   // the --trace path, in the folder
    const char* written;                 // the file that then holds the trace
    std::vector<const char*> unchanged;  // files that keep "old\n"
    std::vector<const char*> links;      // paths that must still be symbolic links
    mode_t mode;                         // of the file written
    bool needsRoot;
  };
  const auto old = [](const ScratchFolder& f, const char* name, mode_t mode) {
    writeFile(f.path(name), "old\n");
    fs::permissions(f.path(name), static_cast<fs::perms>(mode));
  };
  const Case cases[] = {
      {"a symbolic link to a file",
       [&](const ScratchFolder& f) {
         old(f, "target", 0644);
         fs::create_symlink("target", f.path("link"));
       },
       "link",
       "target",
       {},
       {"link"},
       0644,
       false},
      {"links in a chain, into another folder",
       [&](const ScratchFolder& f) {
         fs::create_directory(f.path("elsewhere"));
         old(f, "elsewhere/target", 0644);
         fs::create_symlink("elsewhere/second", f.path("first"));
         fs::create_symlink("../elsewhere/target", f.path("elsewhere/second"));
       },
       "first",
       "elsewhere/target",
       {},
       {"first", "elsewhere/second"},
       0644,
       false},
      {"a link to a file not made yet",
       [&](const ScratchFolder& f) { fs::create_symlink("new", f.path("link")); },
       "link",
       "new",
       {},
       {"link"},
       0644,
       false},
      {"a private file keeps its mode",
       [&](const ScratchFolder& f) { old(f, "private", 0600); },
       "private",
       "private",
       {},
       {},
       0600,
       false},
      {"another name of the file (a hard link) keeps the old contents",
       [&](const ScratchFolder& f) {
         old(f, "one", 0640);
         fs::create_hard_link(f.path("one"), f.path("other"));
       },
       "one",
       "one",
       {"other"},
       {},
       0640,
       false},
      {"another user's file keeps its owner",
       [&](const ScratchFolder& f) {
         old(f, "theirs", 0600);
         const passwd* nobody = ::getpwnam("nobody");
         ASSERT_NE(nobody, nullptr);
         ASSERT_EQ(::chown(f.path("theirs").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
       },
       "theirs",
       "theirs",
       {},
       {},
       0600,
       true},
  };
  const std::string expected = referenceTrace();
  const mode_t mask = ::umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && ::geteuid() != 0) {
      continue;  // only root may give a file to another user
    }
    ScratchFolder folder;
    c.make(folder);
    const bool existed = fs::exists(folder.path(c.written));
    struct stat before {};
    if (existed) {
      before = statOf(folder.path(c.written));
    }
    const RunResult result =
        runApp({"--playback", kDemo, "--headless", "--trace", folder.path(c.given)});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(folder.path(c.written)), expected);
    const struct stat after = statOf(folder.path(c.written));
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    if (existed) {
      EXPECT_EQ(after.st_uid, before.st_uid);
      EXPECT_EQ(after.st_gid, before.st_gid);
    }
    for (const char* name : c.unchanged) {
      EXPECT_EQ(readFile(folder.path(name)), "old\n") << name;
    }
    for (const char* name : c.links) {
      EXPECT_TRUE(fs::is_symlink(folder.path(name))) << name;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder.path(""))) {
      EXPECT_NE(entry.path().filename().string().front(), '.') << "left behind: " << entry.path();
    }
  }
  ::umask(mask);
}

// The names of standard output, with standard output a regular file: the trace reaches it as
// with "-", and a link stays a link. /dev/stdout itself is written only by a user who could not
// replace it if this went wrong: root runs that case as another user, or skips it.
TEST(OutputFiles, NamesOfStandardOutputAreStandardOutput) {
  ScratchFolder folder;
  fs::permissions(folder.path(""), static_cast<fs::perms>(0755));
  fs::create_symlink("/proc/self/fd/1", folder.path("stdout-link"));
  const std::string expected = referenceTrace();
  struct Case {
    std::string name;
    bool asAnotherUser;
  };
  const Case cases[] = {{"-", false},
                        {"/dev/fd/1", false},
                        {"/proc/self/fd/1", false},
                        {folder.path("stdout-link"), false},
                        {"/dev/stdout", ::geteuid() == 0}};
  ScratchFolder copies;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessSetup setup;
    std::string binary = TANGLEBURR_BINARY;
    std::string demo = kDemo;
    if (c.asAnotherUser) {
      const auto runner = asAnotherUser();
      if (!runner) {
        continue;
      }
      setup.runner = *runner;
      binary = readableCopy(copies, binary);
      demo = readableCopy(copies, demo);
    }
    const ProcessResult result =
        runProcess(binary, {"--playback", demo, "--headless", "--trace", c.name}, setup);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, expected);
  }
  EXPECT_TRUE(fs::is_symlink(folder.path("stdout-link")));
  EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
}

// Where no new file can be renamed over the old one, the run still writes it, in place: a file
// in a sticky folder of another user, a file in a folder the user may not write, a file of
// another owner. Run as the user nobody; mode, owner and the folder's contents stay as they were.
TEST(OutputFiles, AreWrittenInPlaceWhereNoRenameCanWork) {
  const auto runner = asAnotherUser();
  if (!runner) {
    GTEST_SKIP() << "needs root, to run as another user";
  }
  struct Case {
    const char* name;
    mode_t folderMode;
  };
  const Case cases[] = {
      {"a sticky folder of another user", 01777},
      {"a folder the user may not write", 0555},
      {"a writable folder but a file of another owner", 0777},
  };
  const std::string expected = referenceTrace();
  ScratchFolder copies;
  const std::string binary = readableCopy(copies, TANGLEBURR_BINARY);
  const std::string demo = readableCopy(copies, kDemo);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    fs::permissions(folder.path(""), static_cast<fs::perms>(0755));
    fs::create_directory(folder.path("place"));
    const std::string trace = folder.path("place/trace");
    writeFile(trace, "an older and longer trace than the new one will be\n" +
                         std::string(2000, 'x') + "\n");
    fs::permissions(trace, static_cast<fs::perms>(0666));
    fs::permissions(folder.path("place"), static_cast<fs::perms>(c.folderMode));
    ProcessSetup setup;
    setup.runner = *runner;
    const ProcessResult result =
        runProcess(binary, {"--playback", demo, "--headless", "--trace", trace}, setup);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(trace), expected);
    const struct stat after = statOf(trace);
    EXPECT_EQ(after.st_uid, 0U);
    EXPECT_EQ(after.st_mode & 07777, 0666U);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path("place"))) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"trace"});
  }
}

// A name so long that no longer temporary name fits beside it.
TEST(OutputFiles, ANameOfTheLongestLengthCanBeWritten) {
  ScratchFolder folder;
  const std::string longest = folder.path(std::string(255, 'n'));
  const std::string expected = referenceTrace();
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "replacing a file" : "a new file");
    const RunResult result = runApp({"--playback", kDemo, "--headless", "--trace", longest});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(longest), expected);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{std::string(255, 'n')});
  }
}

// Outputs that would be written over each other or over the demo: refused before anything
// starts, status 2 and one line naming both, every file as it was.
TEST(OutputFiles, OutputsThatAreOneFileAreRefused) {
  ScratchFolder folder;
  writeFile(folder.path("in.demo"), readFile(kDemo));
  writeFile(folder.path("old"), "old\n");
  fs::create_hard_link(folder.path("old"), folder.path("hard"));
  fs::create_symlink("old", folder.path("soft"));
  fs::create_symlink("in.demo", folder.path("demo-link"));
  fs::create_directory(folder.path("sub"));
  const std::string in = folder.path("in.demo");
  const auto play = [&](std::vector<std::string> more) {
    std::vector<std::string> arguments{"--playback", in, "--headless"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  };
  const std::vector<std::vector<std::string>> commandLines = {
      play({"--trace", folder.path("new"), "--screenshot", folder.path("new")}),
      play({"--trace", folder.path("new"), "--screenshot", folder.path("sub/../new")}),
      play({"--trace", folder.path("old"), "--screenshot", folder.path("hard")}),
      play({"--trace", folder.path("soft"), "--screenshot", folder.path("old")}),
      play({"--trace", in}),
      play({"--screenshot", folder.path("demo-link")}),
      play({"--trace", "-", "--screenshot", "/dev/stdout"}),
      {"--record", folder.path("new"), "--trace", folder.path("new")},
      {"--record", folder.path("old"), "--screenshot", folder.path("hard")},
  };
  const auto before = folder.entries();
  for (const auto& arguments : commandLines) {
    SCOPED_TRACE(shownCommandLine(arguments));
    const RunResult result = runApp(arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("the same file"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.rfind("tangleburr: ", 0), 0U) << result.err;
    EXPECT_EQ(folder.entries(), before);
    EXPECT_EQ(readFile(folder.path("old")), "old\n");
    EXPECT_EQ(readFile(in), readFile(kDemo));
  }
  // Nothing written to the null device is kept: it may be named twice.
  EXPECT_EQ(runApp(play({"--trace", "/dev/null", "--screenshot", "/dev/null"})).status, 0);
}

// With no display the game never starts: the outputs that were there stay as they were, and no
// new one appears.
TEST(OutputFiles, ARunThatFailsBeforeTheGameTouchesNoFile) {
  ScratchFolder folder;
  for (const char* name : {"precious.demo", "precious.png", "precious.trace"}) {
    writeFile(folder.path(name), "precious\n");
  }
  ProcessSetup noDisplay;
  noDisplay.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
  const ProcessResult result =
      runBinary({"--record", folder.path("precious.demo"), "--screenshot",
                 folder.path("precious.png"), "--trace", folder.path("precious.trace")},
                noDisplay);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(lineCount(result.err), 1) << result.err;
  for (const char* name : {"precious.demo", "precious.png", "precious.trace"}) {
    EXPECT_EQ(readFile(folder.path(name)), "precious\n") << name;
  }
  EXPECT_EQ(folder.entries(),
            (std::vector<std::string>{"precious.demo", "precious.png", "precious.trace"}));
}

// A file that cannot take all its bytes at the end (here: a limit on file sizes, as a nearly full
// disk would) fails the run, and the other of the trace and the screenshot stays as it was.
TEST(OutputFiles, TheTraceAndTheScreenshotLandTogetherOrNotAtAll) {
  struct Case {
    const char* name;
    std::string demo;
    long limit;
    const char* failing;
  };
  // second_game's trace is about 6400 bytes, its screenshot 1300; first_frame's 130 and 1300.
  const Case cases[] = {
      {"the trace is too large", demoPath("second_game.demo"), 3000, "trace"},
      {"the screenshot is too large", demoPath("first_frame.demo"), 600, "shot.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    writeFile(folder.path("trace"), "old\n");
    writeFile(folder.path("shot.png"), "old\n");
    ProcessSetup limited;
    limited.fileSizeLimit = c.limit;
    const ProcessResult result =
        runBinary({"--playback", c.demo, "--headless", "--trace", folder.path("trace"),
                   "--screenshot", folder.path("shot.png")},
                  limited);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(folder.path(c.failing) + ": " + std::strerror(EFBIG)),
              std::string::npos)
        << "names the file and its own cause: " << result.err;
    EXPECT_EQ(lineCount(result.err), 1) << result.err;
    EXPECT_EQ(readFile(folder.path("trace")), "old\n");
    EXPECT_EQ(readFile(folder.path("shot.png")), "old\n");
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"shot.png", "trace"}));
  }
}

}  // namespace
}  // namespace tangleburr::cli_test
