#pragma once
// What the parts of OutputFile share (output_file.cpp, output_path.cpp, output_refusals.cpp,
// output_placing.cpp, output_in_place.cpp): private to this room, not for its callers.

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>

#include "platform/posix/output_file.h"

namespace tangleburr::hosts::output_parts {

// Throws OutputError: "cannot WHAT PATH: REASON" ("-" is standard output).
[[noreturn]] void failWith(const std::string& path, const char* what, int error);

// `name` in `folder`, which may be the root.
std::string joined(const std::string& folder, const std::string& name);

// The error of a call that the file system does not have.
inline bool isUnsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

// Where the bytes of an output go.
struct Resolved {
  enum class Kind { descriptor, existing, absent } kind = Kind::absent;
  int descriptor = -1;
  std::string folder;   // without symbolic links
  std::string name;     // in the folder
  struct stat info {};  // the descriptor's, the file's (not a link), or for absent the folder's
};

// The path's target, links followed and descriptor names taken as descriptors; throws
// OutputError when it leads nowhere.
Resolved resolve(const std::string& path, bool allowStandardOutput);

// What is refused, or written straight (output_refusals.cpp).
bool isKernelFile(const std::string& file);
int refusesNewContents(const std::string& file);
bool isMountPoint(const std::string& file, const struct stat& info, const struct stat& folder);
bool canReplace(const std::string& folder, const struct stat& place, const struct stat& old);

// Placing a new file (output_placing.cpp).
std::string temporaryName(const std::string& name, long longestName);
std::string descriptorPath(int descriptor);
int openAsideFile();
int makeNewFile(int place, const std::string& name, long longestName, const struct stat* old,
                bool unnamed, std::string& temporary);

// Writing in place (output_in_place.cpp).
int copyBytes(int from, int to, off_t size);
int reserveRoom(int target, off_t size, std::optional<off_t>& extended);

}  // namespace tangleburr::hosts::output_parts
