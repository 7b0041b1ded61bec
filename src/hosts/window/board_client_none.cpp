// The window without an HTTP client (a build where cpp-httplib is not to be had, as for
// Windows): a run is never sent, and the player is told so.

#include <string>

#include "hosts/window/board_client.h"

namespace tangleburr::hosts {

struct BoardSubmission::Request {
  SubmissionOutcome outcome;
};

BoardSubmission::BoardSubmission(const BoardAddress& board, std::string /*demoText*/,
                                 std::string /*player*/)
    : request_(std::make_unique<Request>()) {
  request_->outcome = boardUnreachable(board, "this build of the program cannot send runs");
}

BoardSubmission::~BoardSubmission() = default;

bool BoardSubmission::finished() const { return true; }
const SubmissionOutcome& BoardSubmission::outcome() const { return request_->outcome; }

bool canSendRuns() { return false; }

}  // namespace tangleburr::hosts
