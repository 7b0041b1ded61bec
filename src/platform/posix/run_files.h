#pragma once
// The files of a run on a POSIX system: demos read by platform/demo_file.h, outputs written
// by platform/posix/output_file.h, files told apart by device and inode.

#include "platform/run_files.h"

namespace tangleburr::hosts {

class PosixRunFiles final : public app::RunFiles {
 public:
  records::Demo readDemo(const std::string& path, const records::WaitReport& waiting) override;
  std::unique_ptr<app::Output> openOutput(const std::string& path, bool allowStandardOutput,
                                          const records::WaitReport& waiting) override;
  void commitTogether(const std::vector<app::Output*>& outputs) override;
  // In $XDG_STATE_HOME/tangleburr, ~/.local/state/tangleburr or else the temporary folder, as
  // unsaved-YYYYMMDD-HHMMSS.demo.
  std::optional<std::string> keepElsewhere(std::string_view demo) override;
  std::optional<app::FileIdentity> demoIdentity(const std::string& path) const override;
  std::optional<app::FileIdentity> outputIdentity(const std::string& path,
                                                  bool allowStandardOutput) const override;
};

}  // namespace tangleburr::hosts
