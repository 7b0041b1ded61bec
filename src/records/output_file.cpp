/*
 * Buffers output through a stdio stream and reports write failures at commit. open() picks one of
 * three routes: standard output, direct writing, or a temporary file whose path stays in
 * temporaryPath_ until it is renamed or removed. An empty temporaryPath_ thus tells commit() and
 * abandon() that there is nothing to rename or unlink.
 */
#include "records/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tangleburr::records {
namespace {

std::string failure(const std::string& path, const char* what, int error) {
  return "cannot " + std::string(what) + " " + path + ": " + std::strerror(error);
}

}  // namespace

OutputFile::~OutputFile() { abandon(); }

void OutputFile::open(const std::string& path, bool allowStandardOutput) {
  path_ = path;
  if (path == "-" && allowStandardOutput) {
    stream_ = stdout;
    standardOutput_ = true;
    return;
  }
  if (path.empty()) {
    throw OutputError("cannot write an empty file name");
  }
  // A failed stat is no error here: the target may not exist yet, and mkostemp below reports a
  // folder that cannot be used.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      throw OutputError(failure(path, "write", EISDIR));
    }
    if (!S_ISREG(info.st_mode)) {
      // A device or a FIFO: there is nothing to rename over; write it as it is.
      const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) {
        throw OutputError(failure(path, "write", errno));
      }
      stream_ = ::fdopen(fd, "w");
      if (stream_ == nullptr) {
        const int error = errno;
        ::close(fd);
        throw OutputError(failure(path, "write", error));
      }
      return;
    }
    // Renaming needs write permission on the folder, not on the target, so without this test a
    // read-only file would be replaced.
    if (::access(path.c_str(), W_OK) != 0) {
      throw OutputError(failure(path, "write", errno));
    }
  }
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // "out/run.txt" gives "out/.run.txt.XXXXXX". Sharing the target's folder keeps the rename within
  // one directory.
  std::string pattern = folder + (folder.back() == '/' ? "" : "/") + "." + base + ".XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    throw OutputError(failure(path, "write", errno));
  }
  // mkostemp makes the file private; give it the mode an ordinary new file gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  stream_ = ::fdopen(fd, "w");
  if (stream_ == nullptr) {
    const int error = errno;
    ::close(fd);
    ::unlink(pattern.c_str());
    throw OutputError(failure(path, "write", error));
  }
  temporaryPath_ = pattern;
}

void OutputFile::write(std::string_view bytes) {
  // A failed write is not reported here; it sets the stream's error flag, which commit() reads.
  if (stream_ != nullptr && !bytes.empty()) {
    std::fwrite(bytes.data(), 1, bytes.size(), stream_);
  }
}

void OutputFile::commit() {
  if (stream_ == nullptr) {
    return;
  }
  std::FILE* stream = stream_;
  // Cleared before anything can fail, so that abandon(), called below or by the destructor, does
  // not close the stream twice.
  stream_ = nullptr;
  const bool written = std::fflush(stream) == 0 && std::ferror(stream) == 0;
  int error = written ? 0 : errno;
  if (written && !temporaryPath_.empty() && ::fsync(::fileno(stream)) != 0) {
    error = errno;
  }
  if (standardOutput_) {
    if (!written) {
      throw OutputError(failure("standard output", "write", error));
    }
    return;
  }
  // Closes even after a failure, but keeps the first error as the one to report.
  if (std::fclose(stream) != 0 && error == 0) {
    error = errno;
  }
  // The error flag may come from an earlier write while errno is now 0; EIO keeps that from
  // passing as success.
  if (error == 0 && !written) {
    error = EIO;
  }
  if (error != 0) {
    abandon();
    throw OutputError(failure(path_, "write", error));
  }
  if (!temporaryPath_.empty()) {
    if (::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
      error = errno;
      abandon();
      throw OutputError(failure(path_, "write", error));
    }
    temporaryPath_.clear();
  }
}

void OutputFile::abandon() {
  if (stream_ != nullptr && !standardOutput_) {
    std::fclose(stream_);
  }
  stream_ = nullptr;
  if (!temporaryPath_.empty()) {
    ::unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
  }
}

}  // namespace tangleburr::records
