#pragma once
// SDL's objects owned the C++ way: each is destroyed when its owner goes, in the reverse order of
// their making.

#include <SDL.h>

#include <memory>

namespace tangleburr::hosts {

struct SdlDestroy {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
  void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
  void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};

using SdlWindow = std::unique_ptr<SDL_Window, SdlDestroy>;
using SdlRenderer = std::unique_ptr<SDL_Renderer, SdlDestroy>;
using SdlTexture = std::unique_ptr<SDL_Texture, SdlDestroy>;

// SDL as a whole, shut down when this goes; made once SDL_Init has succeeded.
class SdlStarted {
 public:
  SdlStarted() = default;
  ~SdlStarted() { SDL_Quit(); }
  SdlStarted(const SdlStarted&) = delete;
  SdlStarted& operator=(const SdlStarted&) = delete;
};

}  // namespace tangleburr::hosts
