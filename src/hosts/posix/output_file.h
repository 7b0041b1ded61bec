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
// old contents. Where no rename can put it there (a folder the caller may not write, a sticky
// folder that forbids it, an owner that the caller cannot give a new file), the bytes are kept
// aside and written over the old file in place at the end, once room for them is reserved: mode,
// owner and hard links stay as they were.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_files.h"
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
            const records::WaitReport& waiting = {});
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
  // Removes what was written aside; the target is left as it was.
  void abandon();

  // Commits each open output, all or none: when one cannot be put in place, those put in place
  // before it are taken back where the file system allows (it always does for a fault found
  // before any is put in place: a full disk, a failed write). Throws OutputError for the first
  // that failed.
  static void commitTogether(const std::vector<OutputFile*>& outputs);

 private:
  enum class Placed { no, renamed, created, exchanged };

  [[noreturn]] void fail(const char* what, int error) const;
  void openStream(int descriptor);
  int openStraight(const std::string& file, bool fifo, const records::WaitReport& waiting) const;
  bool openReplacement(const std::string& folder, const std::string& name, const struct stat* old);
  void openInPlace(const std::string& file);
  // Everything short of touching the target: flushing, syncing, reserving room.
  void prepare();
  // Puts the new bytes where the target is; undo() takes them back, settle() drops the old.
  void place();
  void undo();
  void settle();
  void closeAll();

  std::string path_;
  Mode mode_ = Mode::closed;
  std::FILE* stream_ = nullptr;  // where write() puts the bytes
  int writeError_ = 0;           // the cause of the first write that failed
  // replace: the target's folder, its name there, the new file's name there once it has one.
  int folder_ = -1;
  std::string name_;
  std::string temporaryName_;
  long longestName_ = 0;
  bool replacesExisting_ = false;
  Placed placed_ = Placed::no;
  // inPlace: the old file, open for writing, and the size of the new contents.
  int target_ = -1;
  off_t size_ = 0;
};

}  // namespace tangleburr::hosts
