// Finds times of day whose first game places the food and the obstacles so that a short
// hand-written demo shows a particular event. Prints the first few seeds for each kind; the
// demos under demos/ use seeds found this way.
//
//   cmake --build BUILD --target tangleburr_seed_search && BUILD/tests/cli/tangleburr_seed_search

#include <cstdio>
#include <functional>
#include <memory>

#include "game/game.h"
#include "hosts/headless/null_host.h"
#include "services/services.h"

namespace {

using tangleburr::game::GameState;

// A picture's box (11x11 from its corner) covers row 100 somewhere in columns from..to.
bool coversRow100(float left, float top, float from, float to) {
  return top <= 100 && 100 <= top + 10 && left + 10 >= from && left <= to;
}

struct Kind {
  const char* name;
  std::function<bool(const GameState&)> fits;
};

}  // namespace

int main() {
  const Kind kinds[] = {
      // Up, left, down from the start lands the head on its own body at (149, 100) inside a food
      // whose box starts at row 100.
      {"eat-and-hit-body (up, left, down at ticks 1-3)",
       [](const GameState& s) { return s.foodY == 100 && s.foodX >= 139 && s.foodX <= 149; }},
      // Straight to the right, the head eats soon, with nothing else on the way.
      {"food ahead on row 100 within 30 pixels",
       [](const GameState& s) { return coversRow100(s.foodX, s.foodY, 151, 180); }},
      // Straight to the right, nothing on the way to the wall at x 290.
      {"clear run to the right wall", [](const GameState& s) {
         if (coversRow100(s.foodX, s.foodY, 151, 290)) {
           return false;
         }
         for (std::size_t i = 0; i < tangleburr::game::kObstacleCount; ++i) {
           if (coversRow100(s.obstacleX[i], s.obstacleY[i], 151, 290)) {
             return false;
           }
         }
         return true;
       }}};
  tangleburr::hosts::NullHost host;
  auto display = std::make_unique<tangleburr::services::DisplayState>();
  auto state = std::make_unique<GameState>();
  for (const Kind& kind : kinds) {
    std::printf("%s:", kind.name);
    int found = 0;
    for (int seconds = 0; seconds < 86400 && found < 5; ++seconds) {
      tangleburr::services::Services services(host, *display);
      tangleburr::services::seedRandom(services, static_cast<double>(seconds));
      tangleburr::game::resetGame(*state);
      tangleburr::game::placeFoodAndObstacles(*state, services);
      if (kind.fits(*state)) {
        std::printf(" %d", seconds);
        ++found;
      }
    }
    std::printf("\n");
  }
  return 0;
}
