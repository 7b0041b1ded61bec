#include "platform/windows/run_files.h"

#include "platform/demo_file.h"
#include "platform/windows/output_file.h"

namespace tangleburr::hosts::windows {
namespace {

class WindowsOutput final : public app::Output {
 public:
  void writeLineByLine() override { file.writeLineByLine(); }
  void write(std::string_view bytes) override { file.write(bytes); }
  bool isOpen() const override { return file.isOpen(); }
  void abandon() override { file.abandon(); }
  // A write to a pipe that its reader does not empty waits in Windows until there is room: no
  // check is asked meanwhile, and no write is cut short.
  void whenBlocked(std::function<void()> /*check*/) override {}
  bool cutShort() const override { return false; }

  OutputFile file;
};

}  // namespace

records::Demo WindowsRunFiles::readDemo(const std::string& path,
                                        const records::WaitReport& waiting) {
  return readDemoOrLink(path, waiting);
}

std::unique_ptr<app::Output> WindowsRunFiles::openOutput(const std::string& path,
                                                         bool allowStandardOutput,
                                                         const records::WaitReport& /*waiting*/) {
  // Nothing to wait for: a named pipe is there to write once its server made it.
  auto output = std::make_unique<WindowsOutput>();
  output->file.open(path, allowStandardOutput);
  return output;
}

void WindowsRunFiles::commitTogether(const std::vector<app::Output*>& outputs) {
  std::vector<OutputFile*> files;
  files.reserve(outputs.size());
  for (app::Output* output : outputs) {
    if (output != nullptr) {
      files.push_back(&static_cast<WindowsOutput*>(output)->file);
    }
  }
  OutputFile::commitTogether(files);
}

std::optional<app::FileIdentity> WindowsRunFiles::demoIdentity(const std::string& path) const {
  return existingIdentity(path);
}

std::optional<app::FileIdentity> WindowsRunFiles::outputIdentity(const std::string& path,
                                                                 bool allowStandardOutput) const {
  return windows::outputIdentity(path, allowStandardOutput);
}

}  // namespace tangleburr::hosts::windows
