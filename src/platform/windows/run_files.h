#pragma once
// The files of a run on Windows: demos read by platform/demo_file.h, outputs written by
// platform/windows/output_file.h, files told apart by volume serial number and file index.

#include "platform/run_files.h"

namespace tangleburr::hosts::windows {

class WindowsRunFiles final : public app::RunFiles {
 public:
  records::Demo readDemo(const std::string& path, const records::WaitReport& waiting) override;
  std::unique_ptr<app::Output> openOutput(const std::string& path, bool allowStandardOutput,
                                          const records::WaitReport& waiting) override;
  void commitTogether(const std::vector<app::Output*>& outputs) override;
  std::optional<app::FileIdentity> demoIdentity(const std::string& path) const override;
  std::optional<app::FileIdentity> outputIdentity(const std::string& path,
                                                  bool allowStandardOutput) const override;
};

}  // namespace tangleburr::hosts::windows
