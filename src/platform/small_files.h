#pragma once
// The few file calls that the remembered settings and the best scores take from the
// platform; what they do with them is in player_files/settings_file.cpp and
// player_files/best_scores_file.cpp. Declared for every platform; each room defines them.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace tangleburr::hosts {

// What reading a small file found.
struct SmallFile {
  enum class Found { text, none, notRegular, unreadable };
  Found found = Found::none;
  // text: the file's bytes, at most one more than the largest asked for (which tells a longer
  // file from a full one).
  std::string text;
  // unreadable: the system's words for why.
  std::string reason;
};

// The separator this platform puts between a folder and a name ('/', or '\\' on Windows).
char pathSeparator();

// The whole of the regular (disk) file at `path`, up to `largest` + 1 bytes. Anything else (a
// FIFO, a device) is found notRegular without being opened, or opened without blocking.
SmallFile readSmallFile(const std::string& path, std::size_t largest);

// True when something other than a regular file (a folder, a device, a FIFO) is at `path`.
bool namesOtherThanFile(const std::string& path);

// True when anything at all is at `path`, a symbolic link that leads nowhere included.
bool namesAnything(const std::string& path);

// Makes the folders on the way to `path`'s own, each missing one private to the user; the
// system's words for why it could not, or nothing.
std::optional<std::string> makeFoldersFor(const std::string& path);

// Puts `text` at `path` whole or not at all (a temporary file beside it, renamed over it);
// throws records::OutputError naming the path and the reason. What is there must be a regular
// file (through symbolic links), or nothing: anything else is refused, never opened.
void writeWholeFile(const std::string& path, const std::string& text);

// The lock that programs running at once take in turns while one of them reads a file of
// `path`'s, merges its own change in and writes it again: a lock on the file `path` + ".lock"
// beside it (made if missing, never removed, so that every program locks the same file). It is
// waited for up to a few seconds; one held longer than that is not taken (a program stopped
// while it held it). Where the file system has no locks, every program goes on unlocked.
class FileLock {
 public:
  explicit FileLock(const std::string& path);
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  // Why the lock was not taken (the lock file cannot be made, is not a regular file, or another
  // program holds it), in words for a message; nothing when it is held.
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  std::intptr_t handle_ = -1;  // the platform's: a descriptor, or a HANDLE
  std::optional<std::string> failure_;
};

// Removes the file at `path`, if it can; nothing is said when it cannot.
void removeFile(const std::string& path);

}  // namespace tangleburr::hosts
