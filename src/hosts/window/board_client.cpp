// The window's HTTP client for a score board: Debian's cpp-httplib, http and (as Debian builds
// it, with OpenSSL) https, the server's certificate checked against the system's authorities.

#include "hosts/window/board_client.h"

#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>

namespace tangleburr::hosts {
namespace {

// A board that does not take the connection soon is down; one that takes it answers once the
// run is replayed and stored, which a board's own limits keep within seconds.
constexpr int kConnectSeconds = 5;
constexpr int kAnswerSeconds = 30;

// What went wrong, in the player's words.
std::string why(httplib::Error error) {
  switch (error) {
    case httplib::Error::Connection:
      return "the board cannot be reached (no such host, or nothing listens there)";
    case httplib::Error::ConnectionTimeout:
      return "the board did not take the connection within " + std::to_string(kConnectSeconds) +
             " seconds";
    case httplib::Error::Read:
      return "the board gave no answer (it closed the connection or took longer than " +
             std::to_string(kAnswerSeconds) + " seconds)";
    case httplib::Error::Write:
      return "the board closed the connection while the run was sent";
    case httplib::Error::SSLConnection:
    case httplib::Error::SSLLoadingCerts:
    case httplib::Error::SSLServerVerification:
      return "the secure connection failed (the board's certificate was not accepted)";
    default:
      return "the request failed (" + httplib::to_string(error) + ")";
  }
}

}  // namespace

struct BoardSubmission::Request {
  Request(const BoardAddress& address, std::string demoText, std::string player)
      : board(address), demo(std::move(demoText)), who(std::move(player)), client(board.origin()) {
    client.set_connection_timeout(kConnectSeconds, 0);
    client.set_read_timeout(kAnswerSeconds, 0);
    client.set_write_timeout(kAnswerSeconds, 0);
    client.set_follow_location(false);
    thread = std::thread([this]() {
      try {
        const auto answer =
            client.Post(submissionTarget(board, who), demo, "text/plain; charset=utf-8");
        outcome = answer ? boardAnswered(board, answer->status, answer->body)
                         : boardUnreachable(board, why(answer.error()));
      } catch (const std::exception& failure) {
        outcome = boardUnreachable(board, failure.what());
      }
      finished.store(true);
    });
  }
  ~Request() {
    if (!finished.load()) {
      client.stop();
    }
    thread.join();
  }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  BoardAddress board;
  std::string demo;
  std::string who;
  httplib::Client client;
  SubmissionOutcome outcome;  // the thread's until finished
  std::atomic<bool> finished{false};
  std::thread thread;  // last: it starts once the rest is made
};

BoardSubmission::BoardSubmission(const BoardAddress& board, std::string demoText,
                                 std::string player)
    : request_(std::make_unique<Request>(board, std::move(demoText), std::move(player))) {}

BoardSubmission::~BoardSubmission() = default;

bool BoardSubmission::finished() const { return request_->finished.load(); }
const SubmissionOutcome& BoardSubmission::outcome() const { return request_->outcome; }

bool canSendRuns() { return true; }

}  // namespace tangleburr::hosts
