#pragma once
// Shared helpers of the command-line tests: scratch folders, whole in-process runs, the trace
// read back into numbers and the screenshot PNG decoded into colour indices and a palette.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tangleburr::cli_test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string path(const std::string& name) const { return (root_ / name).string(); }
  // The names of the entries in the folder, sorted.
  std::vector<std::string> entries() const;

 private:
  std::filesystem::path root_;
};

void writeFile(const std::string& path, const std::string& contents);
std::string readFile(const std::string& path);

// The path of a demo under tests/cli/demos.
std::string demoPath(const std::string& name);

struct RunResult {
  int status;
  std::string out;
  std::string err;
};

// tangleburr::program::runCommandLine in this process.
RunResult runApp(const std::vector<std::string>& arguments);
// "tangleburr" and the arguments, for a failure's trace.
std::string shownCommandLine(const std::vector<std::string>& arguments);

// What a child process's standard input or output is.
enum class Stream { file, closed, devNull, devFull };

struct ProcessSetup {
  Stream input = Stream::devNull;
  Stream output = Stream::file;     // a file read back into ProcessResult::out
  std::vector<std::string> runner;  // a command that runs the program, such as setpriv ...
  std::vector<std::string> unset;   // environment variables taken away
  long fileSizeLimit = -1;          // RLIMIT_FSIZE in bytes, SIGXFSZ ignored
  // RLIMIT_AS in bytes, so that a fault that eats memory ends the child, not the machine; not
  // set under AddressSanitizer, which needs far more address space than it uses.
  long addressSpaceLimit = -1;
};

struct ProcessResult {
  int status;  // the exit status, or -1 when the process did not exit by itself
  std::string out;
  std::string err;
};

// Runs `program` with `arguments` and waits for it; standard error goes to a file.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const ProcessSetup& setup = {});

// Whether the tests run under AddressSanitizer, where ProcessSetup::addressSpaceLimit is not set.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// Makes a FIFO at `path`, for its owner alone; false when it cannot.
bool makeFifo(const std::string& path);

// Writes a FIFO, on a thread of its own, as an input that never ends: `start`, then `piece`
// over and over (waiting `gap` after each piece, when not zero), until its reader has gone or
// `guard` bytes have been written (then it closes the FIFO: its reader sees an end).
class EndlessWriter {
 public:
  EndlessWriter(std::string fifo, std::string start, std::string piece,
                std::chrono::milliseconds gap = {}, std::size_t guard = std::size_t{1} << 31);
  ~EndlessWriter();  // stops writing, and gives up waiting for a reader
  EndlessWriter(const EndlessWriter&) = delete;
  EndlessWriter& operator=(const EndlessWriter&) = delete;

  // Waits until a reader has opened the FIFO (true), or `seconds` (false).
  bool waitForReader(int seconds = 30) const;
  std::size_t written() const { return written_.load(); }

 private:
  void write();

  std::string fifo_;
  std::string start_;
  std::string piece_;
  std::chrono::milliseconds gap_;
  std::size_t guard_;
  std::atomic<bool> opened_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::atomic<std::size_t> written_{0};
  std::thread thread_;
};

// The command that runs a program as the user nobody, when this process may (it is root and
// setpriv is there); nothing otherwise.
std::optional<std::vector<std::string>> asAnotherUser();

// A copy of `file` in `folder`, which it makes readable and enterable by every user, and the
// copy readable and runnable: another user may not be able to enter the checkout or the build
// folder at all (a clone where only its owner may go, such as root's home or a mktemp -d).
std::string readableCopy(const ScratchFolder& folder, const std::string& file);

struct GameLine {
  int game;
  int foodX, foodY;
  std::array<int, 20> obstacles;  // x0 y0 x1 y1 ... x9 y9
};

struct TickLine {
  int tick, scanCode, direction, headX, headY, tailIndex, score, alive, foodX, foodY;
  std::string crc;
};

struct Trace {
  std::vector<GameLine> games;
  std::vector<TickLine> ticks;
  std::vector<std::string> order;  // "game" or "tick", one per line in file order
};

// Fails the current test (and returns what it has) on a malformed line.
Trace parseTrace(const std::string& text);

struct Screenshot {
  int width = 0;
  int height = 0;
  int bitDepth = 0;
  int colourType = 0;
  std::vector<std::array<std::uint8_t, 3>> palette;
  std::vector<std::uint8_t> pixels;  // width * height colour indices, row by row

  int at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
  // The characters of `length` text cells from (row, column), both counted from 1, read back
  // through the character font in `colour` on black; '?' for a cell that is no character.
  std::string textAt(int row, int column, int length, int colour) const;
  std::string crcHex() const;  // CRC-32 of the pixels, as the trace writes it
};

// Checks the signature, every chunk's CRC and the image data; fails the test when broken.
Screenshot decodePng(const std::string& bytes);

}  // namespace tangleburr::cli_test
