#include "app/race.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

namespace tangleburr::app {
namespace {

// The rows where a tick's snake can lie: the playfield and its frame (the frame's colours, 7 and
// 8, are no snake's). The score line lies above them and the game-over line below.
constexpr int kTopRow = 29;
constexpr int kBottomRow = 172;
// The colours that the snake's pixels are drawn in; the food's picture has some of them too,
// so its square is left out.
constexpr std::uint8_t kFirstSnakeColour = 1;
constexpr std::uint8_t kLastSnakeColour = 5;
constexpr int kFoodSize = 10;

// Fields 9 and 10 of a trace's tick line: the food's corner.
std::pair<int, int> foodCorner(std::string_view line) {
  int fields[11] = {};
  std::size_t start = 0;
  for (int field = 0; field < 11; ++field) {
    const std::size_t end = std::min(line.find(' ', start), line.size());
    if (field > 0) {
      std::from_chars(line.data() + start, line.data() + end, fields[field]);
    }
    start = end + 1;
    if (start >= line.size()) {
      break;
    }
  }
  return {fields[9], fields[10]};
}

}  // namespace

std::string splitTicksText(std::int64_t ticks) {
  const std::string count = std::to_string(ticks < 0 ? -ticks : ticks);
  const std::string unit = ticks == 1 || ticks == -1 ? " tick" : " ticks";
  if (ticks > 0) {
    return "+" + count + unit + " (behind)";
  }
  if (ticks < 0) {
    return "-" + count + unit + " (ahead)";
  }
  return "0 ticks (level)";
}

std::string splitText(const RaceSplit& split) {
  if (split.food == 0) {
    std::string ticks = std::to_string(split.ticks < 0 ? -split.ticks : split.ticks);
    ticks = split.ticks > 0 ? "+" + ticks : split.ticks < 0 ? "-" + ticks : ticks;
    return "end: score " + std::to_string(split.liveScore) + " (ghost " +
           std::to_string(split.racedScore) + "), " + ticks + " ticks";
  }
  return "food " + std::to_string(split.food) + ": " + splitTicksText(split.ticks);
}

void SplitBook::newGame(int game) {
  game_ = game;
  liveFood_.clear();
  racedFood_.clear();
  liveEnd_.reset();
  racedEnd_.reset();
  liveScore_ = 0;
  racedScore_ = 0;
  text_.clear();
}

void SplitBook::settle(int food) {
  const auto k = static_cast<std::size_t>(food - 1);
  if (k < liveFood_.size() && k < racedFood_.size()) {
    splits_.push_back(
        {food, game_,
         static_cast<std::int64_t>(liveFood_[k]) - static_cast<std::int64_t>(racedFood_[k]), 0, 0});
    text_ = splitText(splits_.back());
  } else if (k < liveFood_.size() && !liveEnd_) {
    text_ = "food " + std::to_string(food) + ": ahead" + (racedEnd_ ? " (ghost out)" : "");
  }
}

void SplitBook::liveScored(std::uint32_t tick, int score) {
  liveScore_ = score;
  while (static_cast<int>(liveFood_.size()) < score) {
    liveFood_.push_back(tick);
    settle(static_cast<int>(liveFood_.size()));
  }
}

void SplitBook::racedScored(std::uint32_t tick, int score) {
  racedScore_ = score;
  while (static_cast<int>(racedFood_.size()) < score) {
    racedFood_.push_back(tick);
    settle(static_cast<int>(racedFood_.size()));
  }
}

void SplitBook::racedEnded(std::uint32_t tick, int score) {
  racedScored(tick, score);
  racedEnd_ = tick;
  if (liveEnd_) {
    return;
  }
  text_ = "ghost out: score " + std::to_string(score) + " at tick " + std::to_string(tick);
}

void SplitBook::liveEnded(std::uint32_t tick, int score) {
  liveScored(tick, score);
  liveEnd_ = tick;
}

void SplitBook::bothEnded(std::uint32_t liveTick, int liveScore, std::uint32_t racedTick,
                          int racedScore) {
  splits_.push_back({0, game_,
                     static_cast<std::int64_t>(liveTick) - static_cast<std::int64_t>(racedTick),
                     liveScore, racedScore});
  text_ = splitText(splits_.back());
}

Race::Race(records::Demo raced) : raced_(std::move(raced)) {
  replay_ = std::make_unique<records::Replay>(raced_, raced_.timeOfDay);
}

Race::~Race() = default;

std::optional<std::uint32_t> Race::racedTick() const {
  if (!ghost_.shown) {
    return std::nullopt;
  }
  return replay_->tick();
}

void Race::hideGhost() {
  if (ghost_.shown) {
    ghost_.shown = false;
    ++ghost_.version;
  }
}

void Race::showGhost() {
  const services::DisplayState& screen = replay_->display();
  const auto [foodX, foodY] = foodCorner(replay_->tickLine());
  std::fill(ghost_.lit.begin(), ghost_.lit.end(), 0);
  for (int y = kTopRow; y <= kBottomRow; ++y) {
    for (int x = 0; x < services::kScreenWidth; ++x) {
      const std::size_t at = static_cast<std::size_t>(y * services::kScreenWidth + x);
      const std::uint8_t colour = screen.screenPixels[at];
      const bool inFood =
          x >= foodX && x < foodX + kFoodSize && y >= foodY && y < foodY + kFoodSize;
      ghost_.lit[at] = colour >= kFirstSnakeColour && colour <= kLastSnakeColour && !inFood;
    }
  }
  ghost_.shown = true;
  ++ghost_.version;
}

void Race::gameStarted(const game::GameState& state) {
  ++game_;
  gameTick_ = 0;
  liveScore_ = 0;
  racedScore_ = 0;
  book_.newGame(game_);
  hideGhost();
  const auto& games = replay_->timeline().games;
  const auto index = static_cast<std::size_t>(game_ - 1);
  racedEnded_ = index >= games.size() || games[index].lastTick < games[index].firstTick;
  if (!racedEnded_) {
    // Played up to the raced game's start while the live game waits on its title screen.
    replay_->seek(games[index].firstTick - 1);
  }
  if (next_ != nullptr) {
    next_->gameStarted(state);
  }
}

void Race::tickCompleted(const game::GameState& state, const services::DisplayState& display) {
  ++gameTick_;
  const auto& games = replay_->timeline().games;
  const auto index = static_cast<std::size_t>(game_ - 1);
  if (!racedEnded_) {
    const records::RunTimeline::Game& raced = games[index];
    replay_->seek(raced.firstTick + gameTick_ - 1);
    showGhost();
    if (replay_->score() != racedScore_) {
      racedScore_ = replay_->score();
      book_.racedScored(gameTick_, racedScore_);
    }
    if (replay_->tick() >= raced.lastTick) {
      racedEnded_ = true;
      book_.racedEnded(gameTick_, racedScore_);
    }
  } else {
    hideGhost();
  }
  const int score = static_cast<int>(state.score);
  if (score != liveScore_) {
    liveScore_ = score;
    book_.liveScored(gameTick_, score);
  }
  if (state.alive == 0) {
    book_.liveEnded(gameTick_, score);
    if (index < games.size()) {
      const records::RunTimeline::Game& raced = games[index];
      book_.bothEnded(gameTick_, score, raced.lastTick + 1 - raced.firstTick, raced.score);
    }
  }
  if (next_ != nullptr) {
    next_->tickCompleted(state, display);
  }
}

}  // namespace tangleburr::app
