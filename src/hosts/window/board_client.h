#pragma once
// Sends one run to a score board on a thread of its own, so that the window's picture and keys
// go on meanwhile; the window looks at it now and then (finished()) and shows the outcome.

#include <memory>

#include "live_host/board_submission.h"

namespace tangleburr::hosts {

class BoardSubmission {
 public:
  // Starts posting `demoText` to `board` as `player`'s (nobody's when empty).
  BoardSubmission(const BoardAddress& board, std::string demoText, std::string player);
  // Cuts the request short if it is still going on: at once once connected, else when the
  // connection is made or given up (a few seconds at most).
  ~BoardSubmission();
  BoardSubmission(const BoardSubmission&) = delete;
  BoardSubmission& operator=(const BoardSubmission&) = delete;

  bool finished() const;
  // Once finished.
  const SubmissionOutcome& outcome() const;

 private:
  struct Request;  // the client and its thread
  std::unique_ptr<Request> request_;
};

// Whether this build can send runs at all (it was built with an HTTP client).
bool canSendRuns();

}  // namespace tangleburr::hosts
