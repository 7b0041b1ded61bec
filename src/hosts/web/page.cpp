// The web page's side of the game: the functions that the page's script calls. The page makes
// one Page, keeps its address, and hands it to every call. A run is one call, tangleburr_run,
// which sleeps (by asyncify) in the game's pauses and waits; meanwhile the page passes key events
// in, asks for frames to draw and reads the trace.

#include <emscripten.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/exit_status.h"
#include "app/options.h"
#include "app/whole_run.h"
#include "hosts/common/picture.h"
#include "hosts/web/web_host.h"
#include "hosts/web/web_keyboard.h"
#include "records/demo.h"
#include "records/demo_playback.h"
#include "records/demo_recorder.h"
#include "records/trace.h"

namespace tangleburr::hosts {
namespace {

// The palette as the canvas's ImageData holds colours: the bytes red, green, blue, alpha.
Colours canvasColours(const services::Rgb6* palette) {
  Colours colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = 0xFF000000U | (std::uint32_t{services::eightBitComponent(palette[i].blue)} << 16) |
                 (std::uint32_t{services::eightBitComponent(palette[i].green)} << 8) |
                 services::eightBitComponent(palette[i].red);
  }
  return colours;
}

// Counts the completed ticks and writes the trace.
class PageObserver final : public game::GameObserver {
 public:
  explicit PageObserver(std::string& trace, std::uint32_t& ticks) : trace_(trace), ticks_(ticks) {}
  void gameStarted(const game::GameState& state) override { trace_.gameStarted(state); }
  void tickCompleted(const game::GameState& state, const services::DisplayState& display) override {
    trace_.tickCompleted(state, display);
    ++ticks_;
  }

 private:
  records::TraceWriter trace_;
  std::uint32_t& ticks_;
};

}  // namespace

struct Page {
  WebKeyboard keyboard;
  PageState state;
  WebSettings settings;
  bool firstRun = true;               // the page's time of day, if any, is for the first run only
  std::optional<records::Demo> demo;  // opened, to be watched by the next run that asks

  // The run: its screen outlives it, so that its last picture stays on the page.
  std::unique_ptr<services::DisplayState> display;
  std::optional<services::ScreenView> view;
  records::DemoRecorder* recorder = nullptr;  // while a run goes on
  std::string trace;
  std::uint32_t ticks = 0;
  std::string demoText;
  std::string message;

  // The picture for the canvas.
  SharpScaler scaler;
  int outputWidth = 0;
  int outputHeight = 0;
  std::array<std::int32_t, 6> frame{};  // pixels, width, first row, end row, left, top
};

}  // namespace tangleburr::hosts

using tangleburr::hosts::Page;
namespace app = tangleburr::app;
namespace hosts = tangleburr::hosts;
namespace records = tangleburr::records;
namespace services = tangleburr::services;

extern "C" {

EMSCRIPTEN_KEEPALIVE Page* tangleburr_page() { return new Page; }

// The page's settings from its query: a time of day and a pace, each null when not given,
// checked as the command line checks them. "" when they are good, else the command line's
// message.
EMSCRIPTEN_KEEPALIVE const char* tangleburr_configure(Page* page, const char* timeOfDay,
                                                      const char* pace) {
  std::vector<std::string> arguments;
  if (timeOfDay != nullptr) {
    arguments.insert(arguments.end(), {"--time-of-day", timeOfDay});
  }
  if (pace != nullptr) {
    arguments.insert(arguments.end(), {"--pace", pace});
  }
  page->message.clear();
  try {
    const app::Options options = app::parseOptions(arguments);
    page->settings.pace = options.pace;
    page->settings.timeOfDay = options.timeOfDay;
  } catch (...) {
    page->message = "tangleburr: " + app::currentFailure().message;
  }
  return page->message.c_str();
}

// Reads a demo file's bytes, to be watched by the next run; "" when it is good, else the message
// that the command line gives for it, naming the file as `name`.
EMSCRIPTEN_KEEPALIVE const char* tangleburr_open_demo(Page* page, const char* bytes, int length,
                                                      const char* name) {
  page->message.clear();
  try {
    page->demo =
        records::parseDemo(std::string_view(bytes, static_cast<std::size_t>(length)), name);
  } catch (...) {
    page->message = "tangleburr: " + app::currentFailure().message;
  }
  return page->message.c_str();
}

// Plays one run to its end: the opened demo when `watch`, else live from the keyboard. Sleeps.
// Returns the exit status; a failure's message is then tangleburr_message.
EMSCRIPTEN_KEEPALIVE int tangleburr_run(Page* page, int watch) {
  page->keyboard.reset();
  page->state.stopRequested = false;
  page->trace.clear();
  page->demoText.clear();
  page->message.clear();
  page->ticks = 0;
  page->view.reset();
  page->display = std::make_unique<services::DisplayState>();

  hosts::WebSettings settings = page->settings;
  if (!page->firstRun) {
    settings.timeOfDay.reset();
  }
  page->firstRun = false;
  hosts::WebHost host(settings, page->keyboard, page->state, [page](services::ScreenView view) {
    page->view = view;
    page->scaler.invalidate();
  });
  std::optional<records::DemoPlayback> playback;
  if (watch != 0 && page->demo) {
    if (settings.timeOfDay) {
      playback.emplace(host, *page->demo, *settings.timeOfDay);
    } else {
      playback.emplace(host, *page->demo);
    }
  }
  records::DemoRecorder recorder(playback ? static_cast<services::Host&>(*playback) : host);
  hosts::PageObserver observer(page->trace, page->ticks);
  page->recorder = &recorder;
  const app::RunEnd end = app::playWholeRun(recorder, *page->display, &observer);
  page->recorder = nullptr;
  page->demoText =
      records::formatDemo(recorder.finish(end.cause == services::ExitCause::escapeInPlay));
  if (!end.message.empty()) {
    page->message = "tangleburr: " + end.message;
  }
  return end.status;
}

// Ends the run going on at its next latch read, wait or pause.
EMSCRIPTEN_KEEPALIVE void tangleburr_stop(Page* page) { page->state.stopRequested = true; }

EMSCRIPTEN_KEEPALIVE const char* tangleburr_message(Page* page) { return page->message.c_str(); }

// A key event: 0 for a key that is the browser's, 1 for a key of the game, 2 to toggle full
// screen.
EMSCRIPTEN_KEEPALIVE int tangleburr_key(Page* page, const char* code, int down, int repeat) {
  return static_cast<int>(page->keyboard.keyEvent(code, down != 0, repeat != 0));
}

EMSCRIPTEN_KEEPALIVE void tangleburr_release_keys(Page* page) { page->keyboard.releaseHeldKeys(); }

EMSCRIPTEN_KEEPALIVE void tangleburr_set_hidden(Page* page, int hidden) {
  page->state.hidden = hidden != 0;
}

// Brings the picture for a canvas of width x height pixels up to date. Returns the rows to draw
// (six numbers: the pixels' address, the width, the first row, the end row, and where the
// picture's top left corner goes), or null when nothing changed since the last call.
EMSCRIPTEN_KEEPALIVE const std::int32_t* tangleburr_frame(Page* page, int width, int height) {
  if (!page->view) {
    return nullptr;
  }
  const hosts::PictureRect picture = hosts::fitPicture(width, height);
  if (width != page->outputWidth || height != page->outputHeight) {
    page->outputWidth = width;
    page->outputHeight = height;
    page->scaler.resize(picture.width, picture.height);
    page->scaler.invalidate();
  }
  const auto band =
      page->scaler.update(page->view->pixels, hosts::canvasColours(page->view->palette));
  if (!band) {
    return nullptr;
  }
  const int rowWidth = page->scaler.width();
  page->frame = {static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(
                     page->scaler.output() +
                     static_cast<std::size_t>(band->first) * static_cast<std::size_t>(rowWidth))),
                 rowWidth,
                 band->first,
                 band->end,
                 picture.x,
                 picture.y};
  return page->frame.data();
}

EMSCRIPTEN_KEEPALIVE const char* tangleburr_trace(Page* page) { return page->trace.c_str(); }
EMSCRIPTEN_KEEPALIVE int tangleburr_trace_length(Page* page) {
  return static_cast<int>(page->trace.size());
}

// The run's input so far as a demo, as if the run ended now.
EMSCRIPTEN_KEEPALIVE const char* tangleburr_demo(Page* page) {
  if (page->recorder != nullptr) {
    page->demoText = records::formatDemo(page->recorder->finish(false));
  }
  return page->demoText.c_str();
}

EMSCRIPTEN_KEEPALIVE double tangleburr_ticks(Page* page) { return page->ticks; }

}  // extern "C"
