// What an output refuses, or writes straight, before anything is written: a file of /proc or
// /sys, a file that may only be appended to or not changed, a file that something is mounted
// on, and a folder or owner that no rename over the old file could keep.
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/posix/output_parts.h"

namespace tangleburr::hosts::output_parts {
namespace {

bool inGroup(gid_t group) {
  if (group == ::getegid()) {
    return true;
  }
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) {
    return false;
  }
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

}  // namespace

// A file of /proc or /sys: no bytes kept, but a control that takes them as they come, where
// neither a rename nor a write at an offset works. It is written straight.
bool isKernelFile(const std::string& file) {
  struct statfs info {};
  return ::statfs(file.c_str(), &info) == 0 &&
         (info.f_type == PROC_SUPER_MAGIC || info.f_type == SYSFS_MAGIC);
}

// EPERM for a file that may only be appended to or not changed at all (chattr +a or +i): neither
// a rename over it nor a write in place can give it new contents. 0 when it can be, or when that
// cannot be told (the write reports it then).
int refusesNewContents(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return 0;
  }
  int flags = 0;
  const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  ::close(fd);
  return known && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0 ? EPERM : 0;
}

// A file that something is mounted on (a bind mount of a single file): no rename can replace it.
bool isMountPoint(const std::string& file, const struct stat& info, const struct stat& folder) {
  if (info.st_dev != folder.st_dev) {
    return true;
  }
  struct statx extra {};
  return ::statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &extra) == 0 &&
         (extra.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
         (extra.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// Whether a new file in `folder` (its stat `place`) can be renamed over `old` with the old
// file's owner.
bool canReplace(const std::string& folder, const struct stat& place, const struct stat& old) {
  const uid_t user = ::geteuid();
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return false;
  }
  const bool privileged = user == 0;
  if ((place.st_mode & S_ISVTX) != 0 && !privileged && old.st_uid != user && place.st_uid != user) {
    return false;  // a sticky folder lets only the owners rename over a file
  }
  return privileged || (old.st_uid == user && inGroup(old.st_gid));
}

}  // namespace tangleburr::hosts::output_parts
