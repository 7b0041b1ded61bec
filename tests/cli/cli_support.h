#pragma once
// Shared helpers of the command-line tests: scratch folders, whole in-process runs, the trace
// read back into numbers and the screenshot PNG decoded into colour indices and a palette.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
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

// The command that runs a program as the user nobody, when this process may (it is root and
// setpriv is there); nothing otherwise.
std::optional<std::vector<std::string>> asAnotherUser();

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
