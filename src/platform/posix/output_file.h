#pragma once
// A file the program writes. It is opened before the run, so that a path that cannot be written
// is reported at once, and the file that it names changes only once the run's bytes are whole.
//
// How a path is taken:
//  - a symbolic link is followed to its target, which is the file written, in its own folder;
//  - a name of an open descriptor (/dev/stdout, /dev/fd/N, /proc/self/fd/N) is that descriptor,
//    and "-" is standard output where allowed;
//  - anything that is not a regular file (a terminal, a pipe or FIFO, a device such as /dev/null)
//    is written straight, as the run goes.
// A regular file is written as a new file in the same folder, with the mode and owner of the file
// it replaces, and renamed over it when whole; other names (hard links) of the old file keep the
// old contents. Where the file system has no files without a name, the new file is made only at
// the end, the bytes kept aside until then. Where no rename can put it there (a folder the caller
// may not write, a sticky folder that forbids it, an owner that the caller cannot give a new file,
// a file that something is mounted on), the bytes are kept aside and written over the old file in
// place at the end, once room for them is reserved: mode, owner and hard links stay as they were;
// a rename refused at the end is answered so too. A file that may only be appended to is refused
// at the start; a file of /proc or /sys is written straight.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/run_files.h"
#include "records/waiting.h"

namespace tangleburr::hosts {

using app::FileIdentity;
using records::OutputError;

// The file that an output named `path` writes, found as OutputFile::open finds it; nothing when
// the path leads nowhere (open then says why).
std::optional<FileIdentity> outputIdentity(const std::string& path, bool allowStandardOutput);

class OutputFile {
 public:
  enum class Mode { closed, stream, replace, inPlace };

  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // abandons whatever was not committed

  // Throws OutputError naming the path and the reason. A FIFO that no one reads yet is waited
  // for, reporting to `waiting`.
  void open(const std::string& path, bool allowStandardOutput,
            const records::WaitReport& waiting = {}) {
    openAs(path, allowStandardOutput, waiting, false);
  }
  // As open, for a file that the program keeps for itself (the settings, the best scores): a
  // path that leads to anything but a regular file (a FIFO, a device, a descriptor) is refused
  // without being opened, so nothing there can block.
  void openRegular(const std::string& path) { openAs(path, false, {}, true); }
  bool isOpen() const { return mode_ != Mode::closed; }
  Mode mode() const { return mode_; }
  const std::string& path() const { return path_; }

  // A file written straight gets each line as it is written, not a buffer at a time: for a run
  // at a pace, whose reader follows it.
  void writeLineByLine();
  // Throws OutputError when a file written straight refuses the bytes (its reader has gone, the
  // device is full): nothing more can reach it. Other files report such faults at the commit.
  void write(std::string_view bytes);
  // Puts the file in place; on failure leaves the old file as it was. Throws OutputError.
  void commit() { commitTogether({this}); }
  // Called about every tenth of a second while a file written straight takes nothing (a pipe
  // that its reader does not empty); it may throw to end the wait (a termination request): the
  // bytes not written yet are then dropped, and cutShort() says so. During the run the
  // exception goes on to the caller of write(); at the commit the output is closed as it is.
  void whenBlocked(records::WaitReport check) { whenBlocked_ = std::move(check); }
  bool cutShort() const { return cutShort_; }
  // Removes what was written aside; the target is left as it was.
  void abandon();

  // Commits each open output, all or none: when one cannot be put in place, those put in place
  // before it are taken back where the file system allows (it always does for a fault found
  // before any is put in place: a full disk, a failed write). Throws OutputError for the first
  // that failed.
  static void commitTogether(const std::vector<OutputFile*>& outputs);

 private:
  enum class Placed { no, renamed, created, exchanged, overwritten };

  [[noreturn]] void fail(const char* what, int error) const;
  void openAs(const std::string& path, bool allowStandardOutput, const records::WaitReport& waiting,
              bool regularOnly);
  void openStream(int descriptor);
  int openStraight(const std::string& file, bool fifo, const records::WaitReport& waiting) const;
  bool openReplacement(const std::string& folder, const std::string& name, const struct stat* old);
  void openInPlace(const std::string& file);
  // stream: sends the bytes waiting; `duringRun` says what a termination request does.
  void send(bool duringRun);
  void makeTemporary();
  bool overwriteInstead();
  // Everything short of touching the target: flushing, syncing, reserving room.
  void prepare();
  // Puts the new bytes where the target is; undo() takes them back, settle() drops the old.
  void place();
  void undo();
  void settle();
  void closeAll();

  std::string path_;
  Mode mode_ = Mode::closed;
  std::FILE* stream_ = nullptr;  // replace, inPlace: where write() puts the bytes
  int writeError_ = 0;           // the cause of the first write that failed
  // stream: the descriptor written, the bytes not sent yet, how they are sent.
  int descriptor_ = -1;
  std::string pending_;
  bool lineByLine_ = false;
  bool pipeLike_ = false;
  records::WaitReport whenBlocked_;
  bool cutShort_ = false;
  // replace: the target's folder, its name there, the new file's name there once it has one.
  int folder_ = -1;
  std::string name_;
  std::string temporaryName_;
  long longestName_ = 0;
  bool replacesExisting_ = false;
  struct stat old_ {};          // the file replaced, whose owner and mode the new one gets
  bool lateTemporary_ = false;  // the bytes are kept aside until the commit makes the new file
  Placed placed_ = Placed::no;
  // inPlace: the old file, open for writing, and the size of the new contents.
  int target_ = -1;
  off_t size_ = 0;
  std::optional<off_t> extendedFrom_;  // the old size, while the reservation made it longer
};

}  // namespace tangleburr::hosts
