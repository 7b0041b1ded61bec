#include "app/shared_files.h"

#include <sys/stat.h>

#include <optional>
#include <vector>

#include "records/output_file.h"
#include "records/shown_name.h"

namespace tangleburr::app {
namespace {

struct NamedFile {
  const char* option;
  const std::string* path;
  records::FileIdentity identity;
};

std::optional<records::FileIdentity> existingFile(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) {
    return std::nullopt;
  }
  return records::FileIdentity{info.st_dev, info.st_ino, ""};
}

}  // namespace

void refuseSharedFiles(const Options& options) {
  std::vector<NamedFile> files;
  if (options.playback) {
    if (const auto identity = existingFile(*options.playback)) {
      files.push_back({"--playback", &*options.playback, *identity});
    }
  }
  const struct {
    const char* option;
    const std::optional<std::string>& path;
    bool standardOutput;
  } outputs[] = {{"--trace", options.trace, true},
                 {"--screenshot", options.screenshot, false},
                 {"--record", options.record, false},
                 {"--clip", options.clip, false}};
  const auto nullDevice = existingFile("/dev/null");
  for (const auto& output : outputs) {
    if (!output.path) {
      continue;
    }
    const auto identity = records::outputIdentity(*output.path, output.standardOutput);
    if (!identity || identity == nullDevice) {
      continue;  // an unusable path is reported when it is opened
    }
    for (const NamedFile& earlier : files) {
      if (earlier.identity == *identity) {
        throw UsageError(std::string(output.option) + " " + records::shownName(*output.path) +
                         " is the same file as " + earlier.option + " " +
                         records::shownName(*earlier.path));
      }
    }
    files.push_back({output.option, &*output.path, *identity});
  }
}

}  // namespace tangleburr::app
