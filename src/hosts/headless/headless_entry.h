#pragma once
// What --headless runs: a demo played on the host that does nothing, as fast as it goes, ended
// early by any termination signal (Ctrl+C too), its outputs written by the session's rule.

#include <ostream>

#include "app/options.h"
#include "platform/run_files.h"

namespace tangleburr::hosts {

// Plays the session of `options` (parsed, its files checked distinct) on the headless host and
// returns the exit status.
int runHeadless(const app::Options& options, app::RunFiles& files, std::ostream& err);

// --verify: replays the demo headless and prints its verdict (records/verdict.h) on `out`, one
// JSON object on one line; a bad demo or a replay past a limit is one line on `err` and status 2.
int runVerify(const app::Options& options, app::RunFiles& files, std::ostream& out,
              std::ostream& err);

// --check-verdict: whether the signed verdict in the file was signed with --board-key's key.
int runCheckVerdict(const app::Options& options, std::ostream& out, std::ostream& err);

}  // namespace tangleburr::hosts
