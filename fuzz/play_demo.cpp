#include "fuzz/play_demo.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/whole_run.h"
#include "game/game.h"
#include "hosts/headless/headless_host.h"
#include "records/demo.h"
#include "records/trace.h"

namespace tangleburr::fuzz {
namespace {

void require(bool condition, const std::string& what) {
  if (!condition) {
    throw std::logic_error(what);
  }
}

bool sameDemo(const records::Demo& a, const records::Demo& b) {
  return a.timeOfDay == b.timeOfDay && a.endTick == b.endTick &&
         std::equal(a.events.begin(), a.events.end(), b.events.begin(), b.events.end(),
                    [](const records::DemoEvent& x, const records::DemoEvent& y) {
                      return x.tick == y.tick && x.byte == y.byte;
                    });
}

// Checks what every tick must leave behind, and writes the trace lines (to nowhere).
class Checks final : public game::GameObserver {
 public:
  void gameStarted(const game::GameState& state) override {
    ++games;
    lastScore = 0;
    require(!records::formatGameLine(games, state).empty(), "empty game line");
  }
  void tickCompleted(const game::GameState& state,
                     const services::DisplayState& /*display*/) override {
    ++ticks;
    require(state.tailIndex >= 19 && state.tailIndex <= game::kLargestTailIndex,
            "tail index out of range");
    require(state.direction >= game::kUp && state.direction <= game::kLeft, "bad direction");
    require(state.score == lastScore || state.score == lastScore + 1, "score jumped");
    lastScore = state.score;
    if (state.alive != 0) {
      const float x = state.bodyX[0];
      const float y = state.bodyY[0];
      require(x > 30 && x < 290 && y > 30 && y < 170, "living head outside the walls");
    }
    require(!records::formatTickLine(ticks, state, 0).empty(), "empty tick line");
  }

  int games = 0;
  std::uint32_t ticks = 0;
  float lastScore = 0;
};

// The bytes fed to the parser in pieces of 1 to 7 bytes, as a file read a piece at a time gives
// them: the demo, or the message that refuses it.
std::string parsedInPieces(std::string_view bytes, records::Demo& demo) {
  records::DemoParser parser("input");
  try {
    std::size_t size = 1;
    for (std::size_t at = 0; at < bytes.size(); at += size, size = size % 7 + 1) {
      parser.feed(bytes.substr(at, size));
    }
    demo = parser.finish();
  } catch (const records::DemoError& error) {
    return error.what();
  }
  return {};
}

}  // namespace

PlayResult playDemoBytes(std::string_view bytes) {
  PlayResult result;
  records::Demo demo;
  records::Demo pieces;
  const std::string piecesRefusal = parsedInPieces(bytes, pieces);
  try {
    demo = records::parseDemo(bytes, "input");
  } catch (const records::DemoError& error) {
    require(piecesRefusal == error.what(), "refused otherwise when read in pieces");
    return result;
  }
  require(piecesRefusal.empty() && sameDemo(pieces, demo), "read otherwise in pieces");
  result.parsed = true;
  require(sameDemo(records::parseDemo(records::formatDemo(demo), "written"), demo),
          "the demo does not read back the same from its written form");

  demo.endTick = std::min(demo.endTick.value_or(kTickBound), kTickBound);
  hosts::HeadlessHost host(demo);
  auto display = std::make_unique<services::DisplayState>();
  Checks checks;
  const app::RunEnd end = app::playWholeRun(host, *display, &checks);
  require(end.status == 0,
          "a demo's run ended with status " + std::to_string(end.status) + ": " + end.message);
  require(checks.ticks < kTickBound, "the run went past its last tick");
  result.ticks = checks.ticks;
  result.games = checks.games;
  return result;
}

}  // namespace tangleburr::fuzz
