#pragma once
// The files of a run as the machine keeps them: the demo read, the outputs written, and which
// file a name stands for. The session (app/session.h) decides what is read and written when;
// each platform says how (src/platform/posix/run_files.h on POSIX systems).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/demo.h"
#include "records/output_error.h"
#include "records/waiting.h"

namespace tangleburr::app {

// Which file a name stands for: two names of one file give equal identities. For a file not
// made yet, its folder's identity and its name there.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string name;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// One output of a run, opened before the run so that a path that cannot be written is reported
// at once. Destroying it abandons whatever was not committed.
class Output {
 public:
  virtual ~Output() = default;
  // An output written straight (a pipe, a terminal) gets each line as it is written, not a
  // buffer at a time: for a run at a pace, whose reader follows it.
  virtual void writeLineByLine() = 0;
  // Throws records::OutputError when an output written straight refuses the bytes (its reader has
  // gone, the device is full): nothing more can reach it. Other outputs report such faults when
  // committed. After a failure, isOpen() is false.
  virtual void write(std::string_view bytes) = 0;
  virtual bool isOpen() const = 0;
  // Drops what was written aside; the file is left as it was.
  virtual void abandon() = 0;
  // Called about every tenth of a second while an output written straight takes nothing (a pipe
  // that its reader does not empty); it may throw to end the wait (services::ProgramExit for a
  // termination request). The bytes not written yet are then dropped and cutShort() is true; an
  // exception during the run goes on to the caller of write().
  virtual void whenBlocked(std::function<void()> check) = 0;
  virtual bool cutShort() const = 0;
};

class RunFiles {
 public:
  virtual ~RunFiles() = default;

  // The demo at `path`, read whole; a wait for its first bytes (a FIFO) reports to `waiting`,
  // which may throw to end it. Throws records::DemoError.
  virtual records::Demo readDemo(const std::string& path, const records::WaitReport& waiting) = 0;
  // Throws records::OutputError. "-" is standard output where `allowStandardOutput`.
  virtual std::unique_ptr<Output> openOutput(const std::string& path, bool allowStandardOutput,
                                             const records::WaitReport& waiting) = 0;
  // Puts each open output's new bytes in place, all or none, so far as the file system allows.
  // Throws records::OutputError for the first that failed. Every output came from openOutput.
  virtual void commitTogether(const std::vector<Output*>& outputs) = 0;

  // Writes a recorded demo that could not reach its output to a file of the program's own, so
  // that a live run is not lost: that file's path, or nothing when it cannot be written either.
  virtual std::optional<std::string> keepElsewhere(std::string_view /*demo*/) {
    return std::nullopt;
  }

  // The file an existing demo names; nothing when there is none.
  virtual std::optional<FileIdentity> demoIdentity(const std::string& path) const = 0;
  // The file an output named `path` would write; nothing when the path leads nowhere (opening
  // it says why) or to a place where anything written is dropped (the null device).
  virtual std::optional<FileIdentity> outputIdentity(const std::string& path,
                                                     bool allowStandardOutput) const = 0;
};

}  // namespace tangleburr::app
