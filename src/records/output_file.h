#pragma once
// A file the program writes: opened before the run, so that a path that cannot be written is
// reported at once, and put in place only when whole. A regular file is written beside its
// target under a temporary name and renamed over it by commit(); a device or a FIFO (/dev/null,
// /dev/full, a pipe) is written directly; "-" is standard output where allowed.

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tangleburr::records {

class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // abandons whatever was not committed

  // Throws OutputError naming the path and the reason.
  void open(const std::string& path, bool allowStandardOutput);
  bool isOpen() const { return stream_ != nullptr; }
  const std::string& path() const { return path_; }

  void write(std::string_view bytes);
  // Flushes, checks every write, and renames the temporary file into place. Throws OutputError.
  void commit();
  // Removes the temporary file; the target is left as it was.
  void abandon();

 private:
  std::string path_;
  std::string temporaryPath_;
  std::FILE* stream_ = nullptr;
  bool standardOutput_ = false;
};

}  // namespace tangleburr::records
