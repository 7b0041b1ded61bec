/*
 * Carries out a run's file work by passing it to the demo reader and to OutputFile. An output
 * opened here is a PosixOutput round one OutputFile; bytes go through it until commitTogether
 * unwraps the pointers and commits the files as one group. A recording that could not reach its
 * output is put under a fresh name in the first usable state folder.
 */
#include "platform/posix/run_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "platform/demo_file.h"
#include "platform/local_time.h"
#include "platform/posix/output_file.h"

namespace tangleburr::hosts {
namespace {

class PosixOutput final : public app::Output {
 public:
  void writeLineByLine() override { file.writeLineByLine(); }
  void write(std::string_view bytes) override { file.write(bytes); }
  bool isOpen() const override { return file.isOpen(); }
  void abandon() override { file.abandon(); }
  void whenBlocked(std::function<void()> check) override {
    file.whenBlocked([check = std::move(check)](const std::string& /*waitingFor*/) { check(); });
  }
  bool cutShort() const override { return file.cutShort(); }

  OutputFile file;
};

// stat follows links, so a link and its target give one identity. The name stays empty, leaving
// device and inode to tell existing files apart.
std::optional<app::FileIdentity> existingFile(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) {
    return std::nullopt;
  }
  return app::FileIdentity{info.st_dev, info.st_ino, ""};
}

// The folder for what the program keeps of its own: made where missing, for its owner alone.
std::optional<std::string> stateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  const char* temporary = std::getenv("TMPDIR");
  std::vector<std::string> candidates;
  if (state != nullptr && state[0] == '/') {
    candidates.push_back(std::string(state) + "/tangleburr");
  }
  if (home != nullptr && home[0] == '/') {
    candidates.push_back(std::string(home) + "/.local/state/tangleburr");
  }
  candidates.push_back(temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp");
  for (const std::string& folder : candidates) {
    bool made = true;
    // Makes each parent in turn: /a/b gives /a, then /a/b itself once find returns npos. The break
    // must come before the step, as npos + 1 wraps to 0 and the walk would start again.
    for (auto slash = folder.find('/', 1); made; slash = folder.find('/', slash + 1)) {
      const std::string part = folder.substr(0, slash);
      made = ::mkdir(part.c_str(), 0700) == 0 || errno == EEXIST;
      if (slash == std::string::npos) {
        break;
      }
    }
    struct stat info {};
    // mkdir gives EEXIST for a plain file of that name too, so the result must prove to be a
    // folder that can be entered and written; otherwise the next candidate is tried.
    if (made && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
        ::access(folder.c_str(), W_OK | X_OK) == 0) {
      return folder;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> PosixRunFiles::keepElsewhere(std::string_view demo) {
  const auto folder = stateFolder();
  if (!folder) {
    return std::nullopt;
  }
  const std::time_t now = std::time(nullptr);
  const std::tm local = localCalendar(now);
  char stamp[32] = "";
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = *folder + "/unsaved-" + stamp +
                             (attempt == 0 ? "" : "-" + std::to_string(attempt)) + ".demo";
    struct stat info {};
    // lstat also sees a link that leads nowhere, so such a name counts as taken. The next try adds
    // -1, then -2, up to -99.
    if (::lstat(path.c_str(), &info) == 0) {
      continue;  // never over another
    }
    try {
      OutputFile file;
      file.open(path, false);
      file.write(demo);
      file.commit();
      return path;
    } catch (const records::OutputError&) {
      // A failed write ends the attempt at once: no other name or folder is tried.
      return std::nullopt;
    }
  }
  return std::nullopt;
}

records::Demo PosixRunFiles::readDemo(const std::string& path, const records::WaitReport& waiting) {
  return readDemoOrLink(path, waiting);
}

std::unique_ptr<app::Output> PosixRunFiles::openOutput(const std::string& path,
                                                       bool allowStandardOutput,
                                                       const records::WaitReport& waiting) {
  auto output = std::make_unique<PosixOutput>();
  output->file.open(path, allowStandardOutput, waiting);
  return output;
}

void PosixRunFiles::commitTogether(const std::vector<app::Output*>& outputs) {
  std::vector<OutputFile*> files;
  files.reserve(outputs.size());
  for (app::Output* output : outputs) {
    if (output != nullptr) {
      // The cast is unchecked; it holds because openOutput makes nothing but PosixOutput.
      files.push_back(&static_cast<PosixOutput*>(output)->file);
    }
  }
  OutputFile::commitTogether(files);
}

std::optional<app::FileIdentity> PosixRunFiles::demoIdentity(const std::string& path) const {
  return existingFile(path);
}

std::optional<app::FileIdentity> PosixRunFiles::outputIdentity(const std::string& path,
                                                               bool allowStandardOutput) const {
  // The hosts:: is needed: the bare name would find this method, which would call itself without
  // end.
  const auto identity = hosts::outputIdentity(path, allowStandardOutput);
  if (identity && identity == existingFile("/dev/null")) {
    return std::nullopt;
  }
  return identity;
}

}  // namespace tangleburr::hosts
