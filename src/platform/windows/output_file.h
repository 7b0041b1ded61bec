#pragma once
// A file the program writes on Windows, with the promises it has on other systems: opened before
// the run, so that a path that cannot be written is reported at once, and changed only once the
// run's bytes are whole.
//
// How a path is taken (names in UTF-8, given to the wide-character calls):
//  - "-" is standard output where allowed;
//  - anything that is not a disk file (the console, NUL, a named pipe) is written straight, as
//    the run goes;
//  - a disk file is written as a new file in the same folder (that of a symbolic link's target)
//    and put in its place when whole: ReplaceFileW, which keeps the old file's attributes, its
//    security and creation time, or MoveFileExW for a file not there before. Other names (hard
//    links) of the old file keep the old contents. Where no new file can be made beside it (a
//    folder the user may not write), the bytes are kept and written over the old file at the end.
// Every output is written in binary: the bytes are those given, no CR is put before an LF.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/run_files.h"
#include "records/waiting.h"

namespace tangleburr::hosts::windows {

// Which file `handle` is: its volume's serial number and its file index there.
std::optional<app::FileIdentity> handleIdentity(HANDLE handle);
// The file at `path` as it exists (a link followed); nothing when there is none.
std::optional<app::FileIdentity> existingIdentity(const std::string& path);
// The file an output named `path` writes: the file there, or for one not made yet its folder
// and its name in capitals (names differ only in case on Windows); nothing when the path leads
// nowhere or to the NUL device.
std::optional<app::FileIdentity> outputIdentity(const std::string& path, bool allowStandardOutput);

class OutputFile {
 public:
  enum class Mode { closed, stream, replace, inPlace };

  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // abandons whatever was not committed

  // Throws records::OutputError naming the path and the reason.
  void open(const std::string& path, bool allowStandardOutput);
  bool isOpen() const { return mode_ != Mode::closed; }
  Mode mode() const { return mode_; }

  void writeLineByLine() { lineByLine_ = true; }
  // Throws records::OutputError when a file written straight refuses the bytes; other files
  // report such faults at the commit.
  void write(std::string_view bytes);
  // Removes what was written aside; the target is left as it was.
  void abandon();

  // Puts each output in place, all or none: when one cannot be put in place, those put in place
  // before it are taken back (the old file comes back from the copy ReplaceFileW kept). Throws
  // records::OutputError for the first that failed.
  static void commitTogether(const std::vector<OutputFile*>& outputs);
  void commit() { commitTogether({this}); }

 private:
  enum class Placed { no, replaced, created, overwritten };

  [[noreturn]] void fail(const char* what, DWORD error);
  void flushStream();
  void flushAside();
  // Everything short of touching the target: the bytes written and on the disk.
  void prepare();
  void place();
  void undo();
  void settle();
  void closeAll();

  std::string path_;  // as given, for messages
  Mode mode_ = Mode::closed;
  bool lineByLine_ = false;
  HANDLE handle_ = INVALID_HANDLE_VALUE;  // where write() puts the bytes
  bool ownsHandle_ = false;               // not standard output's
  std::string pending_;                   // bytes not yet handed to Windows
  DWORD writeError_ = 0;                  // the first write that failed, aside
  std::wstring target_;                   // replace and inPlace: the file's full path
  std::wstring temporary_;                // replace: the new file beside it
  std::wstring backup_;                   // replace: the old file, kept until all are placed
  bool replacesExisting_ = false;
  DWORD attributes_ = INVALID_FILE_ATTRIBUTES;  // replace: the old file's
  Placed placed_ = Placed::no;
};

}  // namespace tangleburr::hosts::windows
