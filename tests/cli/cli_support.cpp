#include "cli_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "program/program.h"
#include "services/display.h"

namespace tangleburr::cli_test {

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tangleburr-cli.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a scratch folder");
  }
  root_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(root_, ignored);
}

std::vector<std::string> ScratchFolder::entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(root_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void writeFile(const std::string& path, const std::string& contents) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << contents;
  if (!file.flush()) {
    throw std::runtime_error("cannot write " + path);
  }
}

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

std::string demoPath(const std::string& name) {
  return std::string(TANGLEBURR_CLI_DEMOS) + "/" + name;
}

std::string shownCommandLine(const std::vector<std::string>& arguments) {
  std::string shown = "tangleburr";
  for (const auto& argument : arguments) {
    shown += " " + argument;
  }
  return shown;
}

RunResult runApp(const std::vector<std::string>& arguments) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = program::runCommandLine(arguments, out, err);
  return {status, out.str(), err.str()};
}

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const ProcessSetup& setup) {
  ScratchFolder folder;
  const std::string outPath = folder.path("stdout");
  const std::string errPath = folder.path("stderr");
  std::vector<std::string> argv = setup.runner;
  argv.push_back(program);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  for (auto& argument : argv) {
    pointers.push_back(argument.data());
  }
  pointers.push_back(nullptr);

  const pid_t child = ::fork();
  if (child == 0) {
    const auto redirect = [](Stream stream, int fd, const std::string& file, int flags) {
      if (stream == Stream::closed) {
        ::close(fd);
        return;
      }
      const char* path = stream == Stream::devNull   ? "/dev/null"
                         : stream == Stream::devFull ? "/dev/full"
                                                     : file.c_str();
      const int opened = ::open(path, flags, 0644);
      if (opened < 0 || ::dup2(opened, fd) < 0) {
        ::_exit(126);
      }
      ::close(opened);
    };
    redirect(setup.input, 0, "/dev/null", O_RDONLY);
    redirect(setup.output, 1, outPath, O_WRONLY | O_CREAT | O_TRUNC);
    redirect(Stream::file, 2, errPath, O_WRONLY | O_CREAT | O_TRUNC);
    for (const std::string& name : setup.unset) {
      ::unsetenv(name.c_str());
    }
    if (setup.fileSizeLimit >= 0) {
      const rlimit limit{static_cast<rlim_t>(setup.fileSizeLimit),
                         static_cast<rlim_t>(setup.fileSizeLimit)};
      ::signal(SIGXFSZ, SIG_IGN);
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
#if !defined(__SANITIZE_ADDRESS__)
    if (setup.addressSpaceLimit >= 0) {
      const rlimit limit{static_cast<rlim_t>(setup.addressSpaceLimit),
                         static_cast<rlim_t>(setup.addressSpaceLimit)};
      ::setrlimit(RLIMIT_AS, &limit);
    }
#endif
    ::execvp(pointers[0], pointers.data());
    ::_exit(127);
  }
  int waitStatus = 0;
  ::waitpid(child, &waitStatus, 0);
  ProcessResult result;
  result.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
  result.out = setup.output == Stream::file ? readFile(outPath) : "";
  result.err = readFile(errPath);
  return result;
}

bool makeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

EndlessWriter::EndlessWriter(std::string fifo, std::string start, std::string piece,
                             std::chrono::milliseconds gap, std::size_t guard)
    : fifo_(std::move(fifo)),
      start_(std::move(start)),
      piece_(std::move(piece)),
      gap_(gap),
      guard_(guard) {
  ::signal(SIGPIPE, SIG_IGN);  // a reader that goes is seen as a failed write
  thread_ = std::thread([this]() { write(); });
}

EndlessWriter::~EndlessWriter() {
  stop_.store(true);
  // A writer still waiting in open() for a reader is let go by a reader of its own, which then
  // takes what the writer still puts in: once it is open, a write into a full pipe would wait
  // for it for ever, even after the program that read the other end has gone.
  const int reader = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  while (reader >= 0 && !done_.load()) {
    char discarded[65536];
    if (::read(reader, discarded, sizeof discarded) <= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  thread_.join();
  if (reader >= 0) {
    ::close(reader);
  }
}

bool EndlessWriter::waitForReader(int seconds) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!opened_.load()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void EndlessWriter::write() {
  const int fd = ::open(fifo_.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    done_.store(true);
    return;
  }
  opened_.store(true);
  // Without a gap, the piece goes in blocks of 64 kB, so that the input comes as fast as a
  // program such as yes writes it.
  std::string block = piece_;
  while (gap_.count() == 0 && block.size() < 65536) {
    block += piece_;
  }
  const auto put = [&](const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (count < 0 && errno == EINTR) {
        continue;
      }
      if (count <= 0) {
        return false;
      }
      done += static_cast<std::size_t>(count);
      written_ += static_cast<std::size_t>(count);
    }
    return true;
  };
  if (put(start_)) {
    while (!stop_.load() && written_.load() < guard_ && put(block)) {
      if (gap_.count() != 0) {
        std::this_thread::sleep_for(gap_);
      }
    }
  }
  ::close(fd);
  done_.store(true);
}

std::optional<std::vector<std::string>> asAnotherUser() {
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() != 0 || nobody == nullptr || ::access("/usr/bin/setpriv", X_OK) != 0) {
    return std::nullopt;
  }
  return std::vector<std::string>{"/usr/bin/setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                                  "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups",
                                  "--"};
}

std::string readableCopy(const ScratchFolder& folder, const std::string& file) {
  namespace fs = std::filesystem;
  const std::string copy = folder.path(fs::path(file).filename().string());
  fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
  fs::permissions(folder.path(""), static_cast<fs::perms>(0755));
  fs::permissions(copy, static_cast<fs::perms>(0755));
  return copy;
}

Trace parseTrace(const std::string& text) {
  Trace trace;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string word;
    fields >> word;
    if (word == "game") {
      GameLine game{};
      fields >> game.game >> game.foodX >> game.foodY;
      for (int& value : game.obstacles) {
        fields >> value;
      }
      if (!fields || !fields.eof()) {
        ADD_FAILURE() << "malformed trace line: " << line;
        return trace;
      }
      trace.games.push_back(game);
    } else if (word == "tick") {
      TickLine tick{};
      fields >> tick.tick >> tick.scanCode >> tick.direction >> tick.headX >> tick.headY >>
          tick.tailIndex >> tick.score >> tick.alive >> tick.foodX >> tick.foodY >> tick.crc;
      if (!fields || !fields.eof() || tick.crc.size() != 8) {
        ADD_FAILURE() << "malformed trace line: " << line;
        return trace;
      }
      trace.ticks.push_back(tick);
    } else {
      ADD_FAILURE() << "unknown trace line: " << line;
      return trace;
    }
    trace.order.push_back(word);
  }
  return trace;
}

std::string Screenshot::textAt(int row, int column, int length, int colour) const {
  const auto cellMatches = [&](int code, int left, int top) {
    for (int i = 0; i < 8; ++i) {
      const std::uint8_t bits = services::characterFont[static_cast<std::size_t>(code * 8 + i)];
      for (int j = 0; j < 8; ++j) {
        const int expected = (bits & (0x80 >> j)) != 0 ? colour : 0;
        if (at(left + j, top + i) != expected) {
          return false;
        }
      }
    }
    return true;
  };
  std::string text;
  for (int k = 0; k < length; ++k) {
    const int left = 8 * (column - 1 + k);
    const int top = 8 * (row - 1);
    char found = '?';
    for (int code = 32; code < 127; ++code) {
      if (cellMatches(code, left, top)) {
        found = static_cast<char>(code);
        break;
      }
    }
    text += found;
  }
  return text;
}

std::string Screenshot::crcHex() const {
  const auto crc = crc32(crc32(0L, Z_NULL, 0), pixels.data(), static_cast<uInt>(pixels.size()));
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08lx", static_cast<unsigned long>(crc));
  return hex;
}

namespace {

std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  }
  return value;
}

int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

}  // namespace

Screenshot decodePng(const std::string& bytes) {
  Screenshot shot;
  if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
    ADD_FAILURE() << "no PNG signature";
    return shot;
  }
  std::string packed;
  bool ended = false;
  std::size_t at = 8;
  while (!ended) {
    if (at + 12 > bytes.size()) {
      ADD_FAILURE() << "PNG cut short";
      return shot;
    }
    const std::uint32_t length = bigEndian(bytes, at);
    if (at + 12 + length > bytes.size()) {
      ADD_FAILURE() << "PNG chunk runs past the end";
      return shot;
    }
    const std::string type = bytes.substr(at + 4, 4);
    const std::string data = bytes.substr(at + 8, length);
    const auto* typed = reinterpret_cast<const Bytef*>(bytes.data() + at + 4);
    if (crc32(crc32(0L, Z_NULL, 0), typed, length + 4) != bigEndian(bytes, at + 8 + length)) {
      ADD_FAILURE() << "bad CRC on PNG chunk " << type;
    }
    if (type == "IHDR") {
      shot.width = static_cast<int>(bigEndian(data, 0));
      shot.height = static_cast<int>(bigEndian(data, 4));
      shot.bitDepth = static_cast<std::uint8_t>(data[8]);
      shot.colourType = static_cast<std::uint8_t>(data[9]);
      EXPECT_EQ(data.substr(10), std::string(3, '\0')) << "compression, filter, interlace";
    } else if (type == "PLTE") {
      for (std::size_t i = 0; i + 2 < data.size(); i += 3) {
        shot.palette.push_back({static_cast<std::uint8_t>(data[i]),
                                static_cast<std::uint8_t>(data[i + 1]),
                                static_cast<std::uint8_t>(data[i + 2])});
      }
    } else if (type == "IDAT") {
      packed += data;
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + length;
  }
  EXPECT_EQ(at, bytes.size()) << "bytes after IEND";
  if (shot.bitDepth != 8 || shot.width <= 0 || shot.height <= 0) {
    ADD_FAILURE() << "not an 8-bit image";
    return shot;
  }
  const auto stride = static_cast<std::size_t>(shot.width) + 1;
  std::vector<Bytef> rows(stride * static_cast<std::size_t>(shot.height));
  uLongf size = static_cast<uLongf>(rows.size());
  if (uncompress(rows.data(), &size, reinterpret_cast<const Bytef*>(packed.data()),
                 static_cast<uLong>(packed.size())) != Z_OK ||
      size != rows.size()) {
    ADD_FAILURE() << "PNG image data does not unpack to " << rows.size() << " bytes";
    return shot;
  }
  const auto width = static_cast<std::size_t>(shot.width);
  shot.pixels.assign(width * static_cast<std::size_t>(shot.height), 0);
  for (std::size_t y = 0; y < static_cast<std::size_t>(shot.height); ++y) {
    const int filter = rows[y * stride];
    for (std::size_t x = 0; x < width; ++x) {
      const int raw = rows[y * stride + 1 + x];
      const int left = x > 0 ? shot.pixels[y * width + x - 1] : 0;
      const int up = y > 0 ? shot.pixels[(y - 1) * width + x] : 0;
      const int upLeft = x > 0 && y > 0 ? shot.pixels[(y - 1) * width + x - 1] : 0;
      const int predictor = filter == 1   ? left
                            : filter == 2 ? up
                            : filter == 3 ? (left + up) / 2
                            : filter == 4 ? paeth(left, up, upLeft)
                                          : 0;
      if (filter > 4) {
        ADD_FAILURE() << "unknown PNG filter " << filter;
        return shot;
      }
      shot.pixels[y * width + x] = static_cast<std::uint8_t>(raw + predictor);
    }
  }
  return shot;
}

}  // namespace tangleburr::cli_test
