#include "hosts/posix/run_files.h"

#include <sys/stat.h>

#include <utility>

#include "hosts/posix/demo_file.h"
#include "hosts/posix/output_file.h"
#include "records/run_link.h"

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

std::optional<app::FileIdentity> existingFile(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) {
    return std::nullopt;
  }
  return app::FileIdentity{info.st_dev, info.st_ino, ""};
}

}  // namespace

records::Demo PosixRunFiles::readDemo(const std::string& path, const records::WaitReport& waiting) {
  if (records::isRunLink(path)) {
    return records::readRunLink(path);  // the link's own text: nothing is opened
  }
  return readDemoFile(path, waiting);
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
  const auto identity = hosts::outputIdentity(path, allowStandardOutput);
  if (identity && identity == existingFile("/dev/null")) {
    return std::nullopt;
  }
  return identity;
}

}  // namespace tangleburr::hosts
