// Where an output's bytes go: the path followed through its symbolic links to a file, a folder
// for a new one, or an open descriptor (/dev/stdout, /dev/fd/N, /proc/self/fd/N, "-").
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/posix/output_parts.h"
#include "records/shown_name.h"

namespace tangleburr::hosts {
namespace output_parts {
namespace {

constexpr int kMostLinks = 40;  // as many symbolic links as the system itself follows

// The nine-digit cap keeps the value within int (at most 999999999), and signs and empty text are
// refused, so the std::stoi in resolve cannot throw.
bool allDigits(std::string_view text) {
  return !text.empty() && text.size() <= 9 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The folder of this process's descriptors, as realpath gives it: /proc/PID/fd or
// /proc/PID/task/TID/fd.
bool isDescriptorFolder(const std::string& folder) {
  // The closing slash matters: without it process 12 would also match /proc/123/fd.
  const std::string process = "/proc/" + std::to_string(::getpid()) + "/";
  if (folder.rfind(process, 0) != 0) {
    return false;
  }
  const std::string rest = folder.substr(process.size());
  if (rest == "fd") {
    return true;
  }
  if (rest.rfind("task/", 0) != 0 || rest.size() < 3 || rest.compare(rest.size() - 3, 3, "/fd")) {
    return false;
  }
  // "task/4321/fd" has 12 characters, so 4 are taken from position 5: "4321". For "task/fd" the
  // count wraps round and substr stops at the end, giving "fd", which is refused.
  return allDigits(rest.substr(5, rest.size() - 8));
}

}  // namespace

[[noreturn]] void failWith(const std::string& path, const char* what, int error) {
  throw OutputError("cannot " + std::string(what) + " " +
                    (path == "-" ? std::string("standard output") : records::shownName(path)) +
                    ": " + std::strerror(error));
}

std::string joined(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// Each turn makes only the folder real and looks at the last name itself, so a missing file is
// still accepted and a descriptor's name is recognised before its link is followed. /dev/stdout,
// as a link to /proc/self/fd/1, takes two turns and ends as descriptor 1.
Resolved resolve(const std::string& path, bool allowStandardOutput) {
  if (path.empty()) {
    throw OutputError("cannot write an empty file name");
  }
  Resolved resolved;
  if (path == "-" && allowStandardOutput) {
    resolved.kind = Resolved::Kind::descriptor;
    resolved.descriptor = STDOUT_FILENO;
    if (::fstat(STDOUT_FILENO, &resolved.info) != 0) {
      failWith(path, "write", errno);
    }
    return resolved;
  }
  std::string current = path;
  for (int links = 0;; ++links) {
    // Forty links may be followed and the name they lead to is still examined; a link to itself
    // ends here.
    if (links > kMostLinks) {
      failWith(path, "write", ELOOP);
    }
    // Never empty here: an empty path and an empty link target are both refused, so back() is
    // valid.
    if (current.back() == '/') {
      failWith(path, "write", EISDIR);
    }
    const auto slash = current.rfind('/');
    // "out.txt" gives ".", "/out.txt" gives "/", "a/b" gives "a".
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : current.substr(0, slash);
    const std::string name = slash == std::string::npos ? current : current.substr(slash + 1);
    if (name == "." || name == "..") {
      failWith(path, "write", EISDIR);
    }
    char* real = ::realpath(folder.c_str(), nullptr);
    if (real == nullptr) {
      failWith(path, "write", errno);
    }
    resolved.folder = real;
    std::free(real);
    resolved.name = name;
    // Must come before the lstat: these entries are links too, and the text of one for a pipe
    // names no file that could be opened.
    if (isDescriptorFolder(resolved.folder) && allDigits(name)) {
      resolved.kind = Resolved::Kind::descriptor;
      resolved.descriptor = std::stoi(name);
      if (::fstat(resolved.descriptor, &resolved.info) != 0) {
        failWith(path, "write", errno);
      }
      return resolved;
    }
    const std::string file = joined(resolved.folder, name);
    if (::lstat(file.c_str(), &resolved.info) != 0) {
      if (errno != ENOENT) {
        failWith(path, "write", errno);
      }
      // A dangling link arrives here on the turn after it is read, so the new file belongs where
      // the link points, not in place of the link.
      resolved.kind = Resolved::Kind::absent;
      if (::stat(resolved.folder.c_str(), &resolved.info) != 0) {
        failWith(path, "write", errno);
      }
      return resolved;
    }
    if (!S_ISLNK(resolved.info.st_mode)) {
      // Folders and devices count as existing too; the caller has to check st_mode.
      resolved.kind = Resolved::Kind::existing;
      return resolved;
    }
    // One byte over PATH_MAX, because readlink cuts a long target silently: a full buffer is taken
    // as cut.
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t length = ::readlink(file.c_str(), target.data(), target.size());
    if (length < 0) {
      failWith(path, "write", errno);
    }
    if (static_cast<std::size_t>(length) >= target.size() || length == 0) {
      failWith(path, "write", ENAMETOOLONG);
    }
    const std::string link(target.data(), static_cast<std::size_t>(length));
    // A relative target starts from the folder that holds the link: "../b" in /a becomes /a/../b,
    // which realpath tidies on the next turn.
    current = link.front() == '/' ? link : joined(resolved.folder, link);
  }
}

}  // namespace output_parts

using namespace output_parts;

std::optional<FileIdentity> outputIdentity(const std::string& path, bool allowStandardOutput) {
  try {
    const Resolved resolved = resolve(path, allowStandardOutput);
    FileIdentity identity{resolved.info.st_dev, resolved.info.st_ino, ""};
    // The numbers are the folder's here, so the name is what tells two new files in it apart;
    // existing files keep it empty, so hard links to one file give equal identities.
    if (resolved.kind == Resolved::Kind::absent) {
      identity.name = resolved.name;
    }
    return identity;
  } catch (const OutputError&) {
    return std::nullopt;
  }
}

}  // namespace tangleburr::hosts
