// The whole-run entry and the exit status of every kind of failure: each failure type has its
// status and message, and a run on any host ends in one of them.

#include "app/whole_run.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

#include "app/exit_status.h"
#include "app/options.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/null_host.h"
#include "records/demo.h"
#include "records/output_error.h"

namespace tangleburr::cli_test {
namespace {

// Checks how a run's end becomes an exit status and message, first for single exceptions and then
// for whole runs. failureOf throws on request and returns what app::currentFailure makes of the
// exception; the second test gives app::playWholeRun hosts that end the run by a key, by running
// out of events or by throwing. Both tests go through a table of cases and name the case in each
// failed check.
app::Failure failureOf(const std::function<void()>& thrower) {
  try {
    thrower();
  } catch (...) {
    // currentFailure takes no argument and works on the exception being handled, so it must be
    // called inside the catch block. An exception it does not know passes out through here.
    return app::currentFailure();
  }
  // ADD_FAILURE does not leave the function, so an empty Failure is still returned and the
  // remaining cases run.
  ADD_FAILURE() << "nothing was thrown";
  return {};
}

TEST(ExitStatus, EveryFailureKindHasItsStatusAndMessage) {
  struct Case {
    const char* name;
    std::function<void()> thrower;
    int status;
    const char* message;
    // Not implied by the status: a bad command line and a bad demo both end with 2, but only the
    // first shows the usage.
    bool showUsage;
  };
  const Case cases[] = {
      {"bad command line", [] { throw app::UsageError("unknown option --x"); }, 2,
       "unknown option --x", true},
      {"bad demo", [] { throw records::DemoError("a.demo:3: unknown word"); }, 2,
       "a.demo:3: unknown word", false},
      {"output", [] { throw records::OutputError("cannot write t: No space left on device"); }, 1,
       "cannot write t: No space left on device", false},
      {"no screen", [] { throw services::IllegalFunctionCall("no display"); }, 1,
       "Illegal function call: no display", false},
      {"host", [] { throw services::HostFailure("cannot read standard input: EIO"); }, 1,
       "cannot read standard input: EIO", false},
  };
  for (const Case& c : cases) {
    const app::Failure failure = failureOf(c.thrower);
    EXPECT_EQ(failure.status, c.status) << c.name;
    EXPECT_EQ(failure.message, c.message) << c.name;
    EXPECT_EQ(failure.showUsage, c.showUsage) << c.name;
  }
  EXPECT_THROW(failureOf([] { throw std::logic_error("a fault of the program"); }),
               std::logic_error)
      << "what is no failure of the program's is passed on";
}

// A host that fails at one of its calls.
class FailingHost final : public hosts::NullHost {
 public:
  // With screen true the run fails as the screen is opened; with false it gets past that and fails
  // at the first wait for a key.
  explicit FailingHost(bool screen) : screen_(screen) {}
  void openScreen(services::ScreenView /*view*/) override {
    if (screen_) {
      throw services::IllegalFunctionCall("no 320x200 256-colour screen");
    }
  }
  std::uint8_t waitKeyByte() override { throw services::HostFailure("lost the keyboard"); }

 private:
  bool screen_;
};

TEST(WholeRun, EndsWithTheStatusAndCauseOfHowTheRunEnded) {
  records::Demo title;
  title.events = {{1, 57}, {1, 1}};  // leaves the title, then Escape in the first tick
  records::Demo nothing;             // the title wait finds no event
  hosts::HeadlessHost escapeHost(title);
  hosts::HeadlessHost endedHost(nothing);
  FailingHost noScreen(true);
  FailingHost lostKeyboard(false);
  struct Case {
    const char* name;
    // A reference, so that hosts of different types fit in one table; they are declared before it
    // and outlive it.
    services::Host& host;
    // A run that ends normally has status 0, a cause and no message; one ended by an exception has
    // status 1, no cause and the exception's message.
    app::RunEnd expected;
  };
  const Case cases[] = {
      {"Escape in play", escapeHost, {0, services::ExitCause::escapeInPlay, ""}},
      {"end of the demo", endedHost, {0, services::ExitCause::demoEnded, ""}},
      {"no screen",
       noScreen,
       {1, std::nullopt, "Illegal function call: no 320x200 256-colour screen"}},
      {"a failing host", lostKeyboard, {1, std::nullopt, "lost the keyboard"}},
  };
  for (const Case& c : cases) {
    // A fresh display for each case, so that nothing drawn or set in one run reaches the next.
    auto display = std::make_unique<services::DisplayState>();
    // The hosts' exceptions must come back as a RunEnd; one that escaped would fail the test here.
    const app::RunEnd end = app::playWholeRun(c.host, *display);
    EXPECT_EQ(end.status, c.expected.status) << c.name;
    EXPECT_EQ(end.cause, c.expected.cause) << c.name;
    EXPECT_EQ(end.message, c.expected.message) << c.name;
  }
}

}  // namespace
}  // namespace tangleburr::cli_test
