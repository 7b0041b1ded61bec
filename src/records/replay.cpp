#include "records/replay.h"

#include <algorithm>
#include <limits>

#include "records/trace.h"
#include "services/program_exit.h"

namespace tangleburr::records {
namespace {

// At most this many snapshots (about 115 kB each): past it, every other one goes and the rest
// lie twice as far apart, so that a run of any length keeps the snapshots within about 30 MB.
constexpr std::size_t kMostSnapshots = 256;
constexpr std::uint32_t kFirstInterval = 128;
constexpr std::uint32_t kNoTarget = std::numeric_limits<std::uint32_t>::max();

// Thrown from the pause of the tick sought: the game's calls unwind, and its state stays where
// that pause left it, to go on from with game::resumeProgramAfterTick. For tick 0, from the
// first tick's latch read, before it takes anything.
struct Landed {};

// Services holds a host, a screen and the state that Snapshot copies: a field added to it
// belongs in Snapshot too.
struct ServicesFields {
  services::Host* host;
  services::DisplayState* display;
  services::KeyboardState keyboard;
  std::uint32_t randomState;
};
static_assert(sizeof(services::Services) == sizeof(ServicesFields),
              "Services holds state that a Replay's snapshot does not copy");

// The ticks a demo's run takes at most as far as its events tell: to its end line, or past its
// last key by as much again as a game lasts at least; a guess for a first pass's progress.
std::uint32_t expectedLength(const Demo& demo) {
  if (demo.endTick) {
    return *demo.endTick - 1;
  }
  return demo.events.empty() ? 0 : demo.events.back().tick;
}

// The machine under a pass of its own: it stops after `lastTick`, and its progress may stop it.
class PassHost final : public NoMachine {
 public:
  PassHost(PassProgress* progress, std::uint32_t ticks) : check(progress, ticks) {}
  void pause(const KeyDelivery& /*deliver*/) override {
    if (check.tickStops()) {
      throw Landed{};
    }
  }
  ProgressCheck check;
};

}  // namespace

void playRunOn(const Demo& demo, float timeOfDay, const RunPoint* from, std::uint32_t lastTick,
               game::GameObserver* observer, PassProgress* progress) {
  const std::uint32_t first = from != nullptr ? from->playback.ticksEnded : 0;
  PassHost machine(progress, std::min(lastTick, std::max(expectedLength(demo), first)) - first);
  DemoPlayback playback(machine, demo, timeOfDay);
  if (lastTick != kNoTarget) {
    playback.stopAfter(lastTick);
  }
  auto state = std::make_unique<RunPoint>();
  if (from != nullptr) {
    *state = *from;
  }
  playback.moveTo(state->playback);
  services::Services services(playback, state->display);
  services.keyboard = state->keyboard;
  services.randomState = state->randomState;
  try {
    if (first == 0) {
      game::runProgram(state->game, services, observer);
    } else {
      game::resumeProgramAfterTick(state->game, services, observer);
    }
  } catch (const Landed&) {
    machine.check.rethrowIfStopped();
  } catch (const services::ProgramExit&) {
  }
}

std::optional<std::size_t> RunTimeline::gameAt(std::uint32_t tick) const {
  const auto after = std::upper_bound(
      games.begin(), games.end(), tick,
      [](std::uint32_t value, const Game& game) { return value < game.firstTick; });
  if (after == games.begin()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(after - games.begin() - 1);
}

// The machine under the playback: nothing to show, nothing typed, and a pause that tells the
// replay each tick's end.
class Replay::LandingHost final : public NoMachine {
 public:
  explicit LandingHost(Replay& replay) : replay_(replay) {}
  void pause(const KeyDelivery& /*deliver*/) override { replay_.tickEnded(); }
  // The playback looks here at every latch read and every byte a wait takes.
  std::optional<std::uint8_t> pollKeyByte() override {
    replay_.hostLookedAt();
    return std::nullopt;
  }

 private:
  Replay& replay_;
};

// The demo's playback, which tells the replay of the first tick's latch read: tick 0 is the
// moment before it.
class Replay::Playback final : public DemoPlayback {
 public:
  Playback(Replay& replay, services::Host& shown, const Demo& demo, float timeOfDay)
      : DemoPlayback(shown, demo, timeOfDay), replay_(replay) {}
  std::optional<std::uint8_t> pollKeyByte() override {
    if (position().ticksEnded == 0) {
      replay_.firstLatchRead();
    }
    return DemoPlayback::pollKeyByte();
  }

 private:
  Replay& replay_;
};

// Counts the games, gathers the timeline in the first pass, and passes each moment on to the
// first-pass observer the first time that it comes.
class Replay::Observer final : public game::GameObserver {
 public:
  explicit Observer(Replay& replay) : replay_(replay) {}

  void gameStarted(const game::GameState& state) override {
    Replay& r = replay_;
    ++r.games_;
    if (r.scanning_) {
      const std::uint32_t first = r.playback_->currentTick();
      r.timeline_.games.push_back({first, first - 1, false, 0});
    }
    r.waitAhead_ = WaitScreen::Wait::title;  // its title screen comes next
    if (r.firstPass_ != nullptr && r.games_ > r.reportedGames_) {
      r.reportedGames_ = r.games_;
      r.firstPass_->gameStarted(state);
    }
  }

  void tickCompleted(const game::GameState& state, const services::DisplayState& display) override {
    Replay& r = replay_;
    const std::uint32_t tick = r.playback_->currentTick();
    if (r.scanning_ && !r.timeline_.games.empty()) {
      RunTimeline::Game& game = r.timeline_.games.back();
      game.lastTick = tick;
      game.died = state.alive == 0;
      game.score = static_cast<int>(state.score);
    }
    if (state.alive == 0) {
      r.waitAhead_ = WaitScreen::Wait::gameOver;  // the game-over line comes after its pause
    }
    if (r.firstPass_ != nullptr && tick > r.reportedTicks_) {
      r.reportedTicks_ = tick;
      r.firstPass_->tickCompleted(state, display);
    }
  }

 private:
  Replay& replay_;
};

Replay::Replay(const Demo& demo, float timeOfDay, std::optional<std::uint32_t> stopAfter,
               game::GameObserver* firstPass, PassProgress* progress)
    : demo_(demo),
      timeOfDay_(timeOfDay),
      landing_(std::make_unique<LandingHost>(*this)),
      playback_(std::make_unique<Playback>(*this, *landing_, demo, timeOfDay)),
      display_(std::make_unique<services::DisplayState>()),
      game_(std::make_unique<game::GameState>()),
      services_(*playback_, *display_),
      observer_(std::make_unique<Observer>(*this)),
      firstPass_(firstPass),
      progress_(progress),
      interval_(kFirstInterval) {
  stopAfter_ = stopAfter;
  // The first pass reports nothing: the first-pass observer hears of the ticks as the seeks
  // reach them.
  game::GameObserver* const reporting = firstPass_;
  firstPass_ = nullptr;
  scanning_ = true;
  playTo(kNoTarget, std::min(stopAfter.value_or(kNoTarget), expectedLength(demo)));
  scanning_ = false;
  firstPass_ = reporting;
  timeline_.length = tick();
}

Replay::~Replay() = default;

std::uint32_t Replay::tick() const { return playback_->position().ticksEnded; }

std::size_t Replay::snapshotBytes() const { return snapshots_.size() * sizeof(Snapshot); }

std::string Replay::tickLine() const {
  if (tick() == 0) {
    return {};
  }
  return formatTickLine(tick(), *game_, screenCrc(*display_));
}

TickRecord Replay::tickRecord() const { return tickRecordOf(tick(), *game_); }

void Replay::seek(std::uint32_t tick) {
  const std::uint32_t target = tick > timeline_.length ? kNoTarget : tick;
  const bool landed = where_ == Where::beforeFirstTick || where_ == Where::afterTick;
  if (target == kNoTarget ? ended() : (landed && this->tick() == target)) {
    return;
  }
  // Replayed from the nearest snapshot at or before the tick, or from where the replay stands
  // when that lies nearer; with a first-pass observer, never from beyond what it has seen.
  std::uint32_t from = std::min(target, timeline_.length);
  if (firstPass_ != nullptr) {
    from = std::min(from, reportedTicks_);
  }
  std::uint32_t nearest = from / interval_ * interval_;
  nearest =
      std::min<std::uint32_t>(nearest, static_cast<std::uint32_t>(snapshots_.size()) * interval_);
  // The next tick is always played on to, so that the waits before it are gone through.
  const bool goOn =
      !ended() && this->tick() <= from && (this->tick() >= nearest || this->tick() + 1 == target);
  if (!goOn) {
    restore(nearest);
  }
  if (target != kNoTarget && where_ == Where::afterTick && this->tick() == target) {
    return;
  }
  playTo(target, std::min(target, timeline_.length) - this->tick());
}

void Replay::playTo(std::uint32_t target, std::uint32_t ticks) {
  target_ = target;
  if (where_ == Where::afterTick && stopAfter_ && tick() >= *stopAfter_) {
    where_ = Where::ended;  // the run ended in this tick's pause
    return;
  }
  if (where_ == Where::beforeFirstTick) {
    restore(0);  // the game cannot go on from inside its first tick: it starts again
  }
  check_.emplace(progress_, ticks);
  struct Done {
    std::optional<ProgressCheck>& check;
    ~Done() { check.reset(); }
  } done{check_};
  try {
    if (where_ == Where::start) {
      game::runProgram(*game_, services_, observer_.get());
    } else {
      game::resumeProgramAfterTick(*game_, services_, observer_.get());
    }
  } catch (const Landed&) {
    where_ = tick() == 0 ? Where::beforeFirstTick : Where::afterTick;
    check_->rethrowIfStopped();  // stopped by the progress: the replay stands where it got to
    return;
  } catch (const services::ProgramExit&) {
    where_ = Where::ended;
    if (!waitsSinceTick_.empty()) {  // the run ended in a wait
      std::swap(waitScreens_, waitsSinceTick_);
      waitsSinceTick_.clear();
    }
  }
}

void Replay::hostLookedAt() {
  if (!waitAhead_) {
    return;
  }
  // Nothing between the game's last step and this look draws: the wait's screen is complete.
  if (!scanning_) {
    waitsSinceTick_.push_back({*waitAhead_, *display_});
  }
  waitAhead_.reset();
}

void Replay::tickEnded() {
  std::swap(waitScreens_, waitsSinceTick_);
  waitsSinceTick_.clear();
  const std::uint32_t ended = tick();
  if (scanning_ && ended % interval_ == 0) {
    keepSnapshot();
  }
  if (ended == target_) {
    throw Landed{};
  }
  if (stopAfter_ && ended >= *stopAfter_) {
    throw services::ProgramExit{0, services::ExitCause::demoEnded};
  }
  if (check_ && check_->tickStops()) {
    throw Landed{};
  }
}

std::unique_ptr<RunPoint> Replay::pointBefore(std::uint32_t tick) const {
  const std::size_t kept = std::min<std::size_t>(tick / interval_, snapshots_.size());
  if (kept == 0) {
    return std::make_unique<RunPoint>();
  }
  return std::make_unique<RunPoint>(*snapshots_[kept - 1]);
}

std::unique_ptr<RunPoint> Replay::pointHere() const {
  if (where_ == Where::ended) {
    return nullptr;
  }
  auto point = std::make_unique<RunPoint>();
  if (where_ == Where::afterTick) {
    point->game = *game_;
    point->display = *display_;
    point->keyboard = services_.keyboard;
    point->randomState = services_.randomState;
    point->games = games_;
  }
  point->playback = playback_->position();
  return point;
}

void Replay::firstLatchRead() {
  if (target_ == 0) {
    throw Landed{};
  }
  if (stopAfter_ && *stopAfter_ == 0) {
    throw services::ProgramExit{0, services::ExitCause::demoEnded};
  }
}

void Replay::keepSnapshot() {
  auto snapshot = std::make_unique<Snapshot>();
  snapshot->game = *game_;
  snapshot->display = *display_;
  snapshot->keyboard = services_.keyboard;
  snapshot->randomState = services_.randomState;
  snapshot->playback = playback_->position();
  snapshot->games = games_;
  snapshots_.push_back(std::move(snapshot));
  if (snapshots_.size() > kMostSnapshots) {
    // Keep those at the even multiples of the interval: [k] lies after tick (k + 1) * interval_.
    std::vector<std::unique_ptr<Snapshot>> kept;
    for (std::size_t k = 1; k < snapshots_.size(); k += 2) {
      kept.push_back(std::move(snapshots_[k]));
    }
    snapshots_ = std::move(kept);
    interval_ *= 2;
  }
}

void Replay::restore(std::uint32_t snapshotTick) {
  waitScreens_.clear();
  waitsSinceTick_.clear();
  if (snapshotTick == 0) {
    waitAhead_.reset();
    *game_ = game::GameState{};
    *display_ = services::DisplayState{};
    services_.keyboard = services::KeyboardState{};
    services_.randomState = services::kRandomStartState;
    playback_->moveTo({});
    games_ = 0;
    where_ = Where::start;
    return;
  }
  const Snapshot& snapshot = *snapshots_[snapshotTick / interval_ - 1];
  *game_ = snapshot.game;
  *display_ = snapshot.display;
  services_.keyboard = snapshot.keyboard;
  services_.randomState = snapshot.randomState;
  playback_->moveTo(snapshot.playback);
  games_ = snapshot.games;
  where_ = Where::afterTick;
  waitAhead_.reset();
  if (game_->alive == 0) {
    waitAhead_ = WaitScreen::Wait::gameOver;
  }
}

}  // namespace tangleburr::records
