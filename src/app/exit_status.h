#pragma once
// The program's exit statuses, and the one place that says which status and message each kind
// of failure gets.

#include <string>

namespace tangleburr::app {

inline constexpr int kExitNormal = 0;    // the run ended as the game ends it
inline constexpr int kExitFailure = 1;   // the machine, the screen or an output failed
inline constexpr int kExitBadInput = 2;  // a bad command line or a bad demo file

// A failure as the program reports it.
struct Failure {
  int status;
  std::string message;  // one line, without the program's name
  bool showUsage;       // a bad command line: the line ends with a pointer to --help
};

// The failure for the exception in flight; call it only from a catch handler. An exception that
// is none of the program's failures (UsageError, records::DemoError, records::OutputError,
// services::IllegalFunctionCall, services::HostFailure, and std::bad_alloc: out of memory,
// status 1) is thrown on.
Failure currentFailure();

}  // namespace tangleburr::app
