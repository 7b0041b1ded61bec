#include "app/shared_files.h"

#include <optional>
#include <vector>

#include "records/shown_name.h"

namespace tangleburr::app {
namespace {

struct NamedFile {
  const char* option;
  const std::string* path;
  FileIdentity identity;
};

}  // namespace

void refuseSharedFiles(const Options& options, const RunFiles& files) {
  std::vector<NamedFile> named;
  if (options.playback && !options.playback->empty()) {
    if (const auto identity = files.demoIdentity(*options.playback)) {
      named.push_back({"--playback", &*options.playback, *identity});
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
  for (const auto& output : outputs) {
    if (!output.path) {
      continue;
    }
    const auto identity = files.outputIdentity(*output.path, output.standardOutput);
    if (!identity) {
      continue;  // an unusable path is reported when it is opened; the null device is shared
    }
    for (const NamedFile& earlier : named) {
      if (earlier.identity == *identity) {
        throw UsageError(std::string(output.option) + " " + records::shownName(*output.path) +
                         " is the same file as " + earlier.option + " " +
                         records::shownName(*earlier.path));
      }
    }
    named.push_back({output.option, &*output.path, *identity});
  }
}

}  // namespace tangleburr::app
