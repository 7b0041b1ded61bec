#pragma once
// The files of one run must be distinct: an output written over another output, or over the
// demo being played, would destroy it.

#include "app/options.h"
#include "platform/run_files.h"

namespace tangleburr::app {

// Throws UsageError when two of the run's outputs, or an output and the played demo, are one
// file, as `files` identifies them: by name, or through a link, a descriptor name or another path
// to the same file. The null device may be shared: nothing written there is kept.
void refuseSharedFiles(const Options& options, const RunFiles& files);

}  // namespace tangleburr::app
