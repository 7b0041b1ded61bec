#include "app/race.h"

#include <algorithm>
#include <cstring>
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

// Each byte of `word` 1 where it holds a snake colour (1 to 5), else 0: the low seven bits
// compared by adding to each byte without a carry into the next, the top bit ruled out.
constexpr bool isSnakeColour(std::uint8_t colour) {
  return static_cast<std::uint8_t>(colour - kFirstSnakeColour) <=
         kLastSnakeColour - kFirstSnakeColour;
}

constexpr std::uint64_t kBytes = 0x0101010101010101ULL;
constexpr std::uint64_t snakeColoursIn(std::uint64_t word) {
  const std::uint64_t low = word & (0x7F * kBytes);
  const std::uint64_t atLeastFirst = low + (0x80 - kFirstSnakeColour) * kBytes;
  const std::uint64_t pastLast = low + (0x7F - kLastSnakeColour) * kBytes;
  return ((atLeastFirst & ~pastLast & ~word) >> 7) & kBytes;
}
static_assert(snakeColoursIn(0x0006050403020100ULL) == 0x0000010101010100ULL);
static_assert(snakeColoursIn(0x8185FF7F07010000ULL) == 0x0000000000010000ULL);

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

Race::Race(records::Demo raced, records::PassProgress* progress) : raced_(std::move(raced)) {
  replay_ =
      std::make_unique<records::Replay>(raced_, raced_.timeOfDay, std::nullopt, nullptr, progress);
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

bool Race::inPlayfieldRows(int x, int y) {
  return x >= 0 && x < services::kScreenWidth && y >= kTopRow && y <= kBottomRow;
}

void Race::scanWholeGhost() {
  // The playfield's rows only (the others stay 0), eight pixels at a time.
  const std::uint8_t* screen = replay_->display().screenPixels.data();
  const auto first = static_cast<std::size_t>(kTopRow * services::kScreenWidth);
  const auto end = static_cast<std::size_t>((kBottomRow + 1) * services::kScreenWidth);
  static_assert(services::kScreenWidth % 8 == 0);
  std::fill(lit_.begin(), lit_.end(), 0);
  coloured_.clear();
  for (std::size_t at = first; at < end; at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, screen + at, 8);
    if (const std::uint64_t snake = snakeColoursIn(word); snake != 0) {
      std::memcpy(lit_.data() + at, &snake, 8);
      for (std::size_t k = 0; k < 8; ++k) {
        if (lit_[at + k] != 0) {
          coloured_.push_back(static_cast<std::uint32_t>(at + k));
        }
      }
    }
  }
}

void Race::followGhost(const records::TickRecord& record) {
  // From one tick to the next the pixels in the snake's colours change only where the game
  // drew: those of the last tick that lost their colour (the tail's erase, a food drawn over
  // them), the head's new pixel, and the food's squares, old and new, when it moved (the old
  // one erased and the snake drawn again there, the new one's picture).
  const std::uint8_t* screen = replay_->display().screenPixels.data();
  std::uint8_t* ghost = ghost_.lit.data();
  std::erase_if(coloured_, [&](std::uint32_t at) {
    if (isSnakeColour(screen[at])) {
      return false;
    }
    lit_[at] = 0;
    ghost[at] = 0;
    return true;
  });
  const auto look = [&](int x, int y) {
    if (!inPlayfieldRows(x, y)) {
      return;
    }
    const auto at = static_cast<std::uint32_t>(y * services::kScreenWidth + x);
    if (lit_[at] == 0 && isSnakeColour(screen[at])) {
      lit_[at] = 1;
      coloured_.push_back(at);
    }
    ghost[at] = lit_[at] != 0 && !inFood(record, x, y);
  };
  look(record.headX, record.headY);
  if (record.foodX != foodX_ || record.foodY != foodY_) {
    for (const auto& [left, top] :
         {std::pair{foodX_, foodY_}, std::pair{record.foodX, record.foodY}}) {
      for (int y = top; y < top + kFoodSize; ++y) {
        for (int x = left; x < left + kFoodSize; ++x) {
          look(x, y);
        }
      }
    }
  }
}

bool Race::inFood(const records::TickRecord& record, int x, int y) {
  return x >= record.foodX && x < record.foodX + kFoodSize && y >= record.foodY &&
         y < record.foodY + kFoodSize;
}

void Race::showGhost(bool wholeScreen) {
  const records::TickRecord record = replay_->tickRecord();
  if (wholeScreen) {
    scanWholeGhost();
    // The ghost: those pixels but the food's square, whose picture has snake colours too.
    std::fill(ghost_.lit.begin(), ghost_.lit.end(), 0);
    for (const std::uint32_t at : coloured_) {
      ghost_.lit[at] = !inFood(record, static_cast<int>(at % services::kScreenWidth),
                               static_cast<int>(at / services::kScreenWidth));
    }
  } else {
    followGhost(record);
  }
  ghost_.points.clear();
  for (const std::uint32_t at : coloured_) {
    if (ghost_.lit[at] != 0) {
      ghost_.points.push_back(at);
    }
  }
  foodX_ = record.foodX;
  foodY_ = record.foodY;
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
    showGhost(gameTick_ == 1);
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
