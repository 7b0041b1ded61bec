#include "records/verdict.h"

#include <algorithm>
#include <memory>

#include "game/game_cycle.h"
#include "records/crc32.h"
#include "records/demo_playback.h"
#include "records/trace.h"
#include "services/program_exit.h"

namespace tangleburr::records {
namespace {

// The machine under the replay: nothing shown, no time taken, and the limits looked at in each
// tick's pause (the clock once every so many ticks, since reading it costs more than a tick).
class LimitedMachine final : public NoMachine {
 public:
  explicit LimitedMachine(const VerdictLimits& limits)
      : limits_(limits), deadline_(std::chrono::steady_clock::now() + limits.time) {}

  void pause(const KeyDelivery& /*deliver*/) override {
    if (++ticks_ > limits_.ticks) {
      throw VerdictLimitError("the run goes on past " + std::to_string(limits_.ticks) +
                              " ticks, the most that one replay may play");
    }
    if (ticks_ % 4096 != 0) {
      return;
    }
    if (std::chrono::steady_clock::now() > deadline_) {
      throw VerdictLimitError("the replay took longer than " +
                              std::to_string(limits_.time.count()) + " ms, the most allowed");
    }
    if (limits_.goOn && !limits_.goOn()) {
      throw VerdictLimitError("the replay was stopped");
    }
  }

 private:
  const VerdictLimits& limits_;
  std::chrono::steady_clock::time_point deadline_;
  std::uint32_t ticks_ = 0;
};

// Each game's score and length, and the trace's CRC as its lines are written.
class Tally final : public game::GameObserver {
 public:
  explicit Tally(Verdict& verdict)
      : verdict_(verdict), trace_([this](std::string_view line) {
          traceCrc_ = portableCrc32(reinterpret_cast<const std::uint8_t*>(line.data()), line.size(),
                                    traceCrc_);
        }) {}

  void gameStarted(const game::GameState& state) override {
    verdict_.games.emplace_back();
    trace_.gameStarted(state);
  }
  void tickCompleted(const game::GameState& state, const services::DisplayState& display) override {
    Verdict::Game& game = verdict_.games.back();
    ++game.ticks;
    game.score = static_cast<int>(state.score);
    ++verdict_.ticks;
    trace_.tickCompleted(state, display);
  }
  std::uint32_t traceCrc() const { return traceCrc_; }

 private:
  Verdict& verdict_;
  std::uint32_t traceCrc_ = 0;
  TraceWriter trace_;
};

std::string hex8(std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kDigits[value & 15];
    value >>= 4;
  }
  return text;
}

std::string playedWithJson(const PlayedWith& played) {
  const std::string unknown = "\"unknown\"";
  std::string out = "{\"pace\":" + (played.pace ? std::to_string(*played.pace) : unknown);
  out += ",\"pace_changes\":[";
  for (std::size_t i = 0; i < played.paceChanges.size(); ++i) {
    out += (i ? ",{\"tick\":" : "{\"tick\":") + std::to_string(played.paceChanges[i].tick) +
           ",\"pace\":" + std::to_string(played.paceChanges[i].pace) + "}";
  }
  out += "],\"aids\":";
  if (played.aids) {
    out += "[";
    for (std::size_t i = 0; i < played.aids->size(); ++i) {
      out += (i ? "," : "") + jsonQuoted((*played.aids)[i]);
    }
    out += "]";
  } else {
    out += unknown;
  }
  out += ",\"time_of_day_from\":" +
         (played.timeOfDayFrom ? jsonQuoted(timeOfDayFromName(*played.timeOfDayFrom)) : unknown);
  return out + "}";
}

}  // namespace

std::string jsonQuoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += hex8(byte).substr(6);
    } else {
      out += c;
    }
  }
  return out + "\"";
}

Verdict verifyRun(const Demo& demo, const VerdictLimits& limits) {
  Verdict verdict;
  verdict.timeOfDay = demo.timeOfDay;
  verdict.playedWith = demo.playedWith;
  LimitedMachine machine(limits);
  DemoPlayback playback(machine, demo);
  auto state = std::make_unique<game::GameState>();
  auto display = std::make_unique<services::DisplayState>();
  services::Services services(playback, *display);
  Tally tally(verdict);
  try {
    game::runProgram(*state, services, &tally);
  } catch (const services::ProgramExit& /*end*/) {
    // The run's end, however the game or the demo ended it.
  }
  for (const Verdict::Game& game : verdict.games) {
    verdict.best = std::max(verdict.best, game.score);
  }
  verdict.screenCrc = screenCrc(*display);
  verdict.traceCrc = tally.traceCrc();
  return verdict;
}

std::string formatVerdict(const Verdict& verdict, std::string_view build) {
  std::string out = "{\"games\":[";
  out.reserve(64 + verdict.games.size() * 28);
  for (std::size_t i = 0; i < verdict.games.size(); ++i) {
    out += (i ? ",{\"score\":" : "{\"score\":") + std::to_string(verdict.games[i].score) +
           ",\"ticks\":" + std::to_string(verdict.games[i].ticks) + "}";
  }
  out += "],\"best\":" + std::to_string(verdict.best);
  out += ",\"ticks\":" + std::to_string(verdict.ticks);
  out += ",\"screen_crc\":\"" + hex8(verdict.screenCrc) + "\"";
  out += ",\"trace_crc\":\"" + hex8(verdict.traceCrc) + "\"";
  out += ",\"time_of_day\":\"" + formatTimeOfDay(verdict.timeOfDay) + "\"";
  out += ",\"played_with\":" + playedWithJson(verdict.playedWith);
  out += ",\"build\":" + jsonQuoted(build);
  out += ",\"rules\":" + std::to_string(kRulesVersion);
  return out + "}";
}

}  // namespace tangleburr::records
