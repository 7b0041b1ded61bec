// The cost of showing a frame in the window: turning the screen's colour indices into 32-bit
// pixels (the window host's scaler and a plain lookup), and handing a frame to SDL's software
// renderer offscreen.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "bench/cycle_course.h"
#include "game/game.h"
#include "picture/picture.h"
#include "services/services.h"

namespace tangleburr::bench {
namespace {

// Screens of a game in play, one per tick, from a 500-point snake on the course.
const std::vector<services::DisplayState>& gameScreens() {
  static const std::vector<services::DisplayState> screens = [] {
    static const CycleCourse course(31, 31, 289, 150);
    game::GameState state;
    CourseHost host(course, state);
    services::DisplayState display;
    services::Services services(host, display);
    layOnCourse(state, services, course, 499);
    std::vector<services::DisplayState> result;
    for (int tick = 0; tick < 64; ++tick) {
      game::runTick(state, services);
      result.push_back(display);
    }
    return result;
  }();
  return screens;
}

// The palette made 32-bit, as the window host does before each frame.
void paletteToColours(benchmark::State& run) {
  const auto& screen = gameScreens().front();
  for (auto _ : run) {
    auto colours = hosts::paletteColours(screen.palette.data());
    benchmark::DoNotOptimize(colours.data());
  }
}
BENCHMARK(paletteToColours);

// 64000 indices through a 256-entry table into 32-bit pixels at 320x200, no scaling: the
// least a frame can cost on the CPU.
void indicesToPixels(benchmark::State& run) {
  const auto& screen = gameScreens().front();
  const auto colours = hosts::paletteColours(screen.palette.data());
  std::vector<std::uint32_t> pixels(services::kScreenBytes);
  for (auto _ : run) {
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      pixels[i] = colours[screen.screenPixels[i]];
    }
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  run.SetItemsProcessed(run.iterations() * services::kScreenBytes);
}
BENCHMARK(indicesToPixels);

// The window host's scaler redrawing the whole picture at width x (width * 3 / 4).
void scaleWholeFrame(benchmark::State& run) {
  const int width = static_cast<int>(run.range(0));
  const auto& screen = gameScreens().front();
  const auto colours = hosts::paletteColours(screen.palette.data());
  hosts::SharpScaler scaler;
  scaler.resize(width, width * 3 / 4);
  for (auto _ : run) {
    scaler.invalidate();
    benchmark::DoNotOptimize(scaler.update(screen.screenPixels.data(), colours));
  }
  run.counters["outputPixels"] = width * (width * 3 / 4);
}
BENCHMARK(scaleWholeFrame)->ArgName("width")->Arg(320)->Arg(1280)->Arg(1600);

// The scaler after one tick of play: only the rows that the tick changed are redone.
void scaleAfterTick(benchmark::State& run) {
  const int width = static_cast<int>(run.range(0));
  const auto& screens = gameScreens();
  const auto colours = hosts::paletteColours(screens.front().palette.data());
  hosts::SharpScaler scaler;
  scaler.resize(width, width * 3 / 4);
  scaler.update(screens.back().screenPixels.data(), colours);
  std::size_t next = 0;
  for (auto _ : run) {
    benchmark::DoNotOptimize(scaler.update(screens[next].screenPixels.data(), colours));
    next = (next + 1) % screens.size();
  }
}
BENCHMARK(scaleAfterTick)->ArgName("width")->Arg(1280);

// A streaming texture of the window's size filled and shown with SDL's software renderer on the
// offscreen video driver: SDL_UpdateTexture, SDL_RenderCopy, SDL_RenderPresent.
void presentFrame(benchmark::State& run) {
  const int width = static_cast<int>(run.range(0));
  const int height = width * 3 / 4;
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
    SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    run.SkipWithError(SDL_GetError());
    return;
  }
  SDL_Window* window = SDL_CreateWindow("bench", 0, 0, width, height, 0);
  SDL_Renderer* renderer = window == nullptr ? nullptr : SDL_CreateRenderer(window, -1, 0);
  SDL_Texture* texture = renderer == nullptr
                             ? nullptr
                             : SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                 SDL_TEXTUREACCESS_STREAMING, width, height);
  if (texture == nullptr) {
    run.SkipWithError(SDL_GetError());
  } else {
    const auto& screen = gameScreens().front();
    hosts::SharpScaler scaler;
    scaler.resize(width, height);
    scaler.update(screen.screenPixels.data(), hosts::paletteColours(screen.palette.data()));
    for (auto _ : run) {
      SDL_UpdateTexture(texture, nullptr, scaler.output(),
                        width * static_cast<int>(sizeof(std::uint32_t)));
      SDL_RenderCopy(renderer, texture, nullptr, nullptr);
      SDL_RenderPresent(renderer);
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    run.SetLabel(std::string(SDL_GetCurrentVideoDriver()) + "/" + info.name);
  }
  if (texture != nullptr) {
    SDL_DestroyTexture(texture);
  }
  if (renderer != nullptr) {
    SDL_DestroyRenderer(renderer);
  }
  if (window != nullptr) {
    SDL_DestroyWindow(window);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(presentFrame)->ArgName("width")->Arg(1280)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tangleburr::bench
