// The web page's side of the game: the functions that the page's script calls. The page makes
// one Page, keeps its address, and hands it to every call. A run is one call, tangleburr_run,
// which sleeps (by asyncify) in the game's pauses and waits; meanwhile the page passes key events
// in, asks for frames to draw and reads the trace.

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/exit_status.h"
#include "app/options.h"
#include "app/session.h"
#include "hosts/page/web_host.h"
#include "live_host/bindings.h"
#include "live_host/bound_input_map.h"
#include "live_host/turning.h"
#include "live_host/web_keyboard.h"
#include "picture/calm_picture.h"
#include "picture/ghost_layer.h"
#include "picture/picture.h"
#include "platform/run_files.h"
#include "player_files/best_scores.h"
#include "records/demo.h"
#include "records/demo_recorder.h"
#include "viewer/input_strip.h"

namespace tangleburr::hosts {

// The names that the page's session gives its files (see PageFiles).
constexpr const char* kTracePath = "trace";
constexpr const char* kDemoPath = "demo";
constexpr const char* kRacePath = "raced";

// Where the run stands, as the page shows it.
enum class Phase { none, title, play, gameOver };

// How the last run ended, as the page tells it.
enum class RunEnd { none, escape, demoEnded, stopped };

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

}  // namespace

struct Page;

// The page's files: the demo it opened, the trace kept as it is written (the page reads it while
// the run goes on), the demo recorded kept whole when the run ends.
class PageFiles final : public app::RunFiles {
 public:
  explicit PageFiles(Page& page) : page_(page) {}
  records::Demo readDemo(const std::string& path, const records::WaitReport& waiting) override;
  std::unique_ptr<app::Output> openOutput(const std::string& path, bool allowStandardOutput,
                                          const records::WaitReport& waiting) override;
  void commitTogether(const std::vector<app::Output*>& outputs) override;
  // The page's files are its own strings: never one of the others.
  std::optional<app::FileIdentity> demoIdentity(const std::string& /*path*/) const override {
    return std::nullopt;
  }
  std::optional<app::FileIdentity> outputIdentity(const std::string& /*path*/,
                                                  bool /*allowStandardOutput*/) const override {
    return std::nullopt;
  }

 private:
  Page& page_;
};

// The web host made for each run, and what the page wants to know of it.
class PageSession final : public app::HostEntry {
 public:
  explicit PageSession(Page& page) : page_(page) {}
  std::unique_ptr<services::Host> makeHost(const Start& start) override;
  void recording(records::DemoRecorder* recorder) override;
  bool hasViewer() const override { return true; }
  services::ProgramExit watch(services::Host& host, records::Replay& replay) override;
  records::PassProgress* passProgress(services::Host& host) override;
  bool goLive(services::Host& host, std::uint32_t tick) override;
  bool tracesTakeOver() const override { return true; }
  void keepBranch(const records::Demo& watched, std::uint32_t partedAt, const records::Demo& branch,
                  int score, bool recorded) override;

 private:
  Page& page_;
};

struct Page {
  WebKeyboard keyboard;
  Bindings bindings;  // the player's: the keyboard's input map is made from them
  PageState state;
  WebSettings settings;
  bool firstRun = true;               // the page's time of day, if any, is for the first run only
  std::optional<records::Demo> demo;  // opened, to be watched by the next run that asks
  std::optional<records::DemoParser> opening;  // a demo being read, a piece at a time

  // The run: its screen outlives it, so that its last picture stays on the page.
  std::unique_ptr<services::DisplayState> display;
  std::optional<services::ScreenView> view;
  const records::DemoRecorder* recorder = nullptr;  // while a run goes on
  std::string trace;
  std::uint32_t ticks = 0;
  Phase phase = Phase::none;
  int score = 0;  // at the last tick
  bool watching = false;
  PageViewer viewer;                     // while a demo is watched
  std::vector<std::uint8_t> screenRgba;  // the screen for the page's screenshot
  // The demo that the viewer watches, or watched last, and its text once asked for (a long
  // demo's text takes a while to write: not before the watching, where it would hold the page).
  std::optional<records::Demo> watchedDemo;
  std::optional<std::string> watchedDemoText;
  RunEnd end = RunEnd::none;
  // A run taken over, once it has ended: the run it came from, where it parted, its score; the
  // page keeps it with its demo (tangleburr_demo) among its branches.
  struct Branch {
    std::string run;
    std::uint32_t tick = 0;
    int score = 0;
  };
  std::optional<Branch> branch;
  std::string watchedRun;  // tangleburr_watched_run's
  std::string demoText;
  std::string message;
  std::string keysText;  // the watched demo's keys, for the page's input strip

  // A race: the next live run races the demo watched last (Race this run), whose race lives
  // while that run goes on; its ghost is drawn over the scaler's output, never the screen.
  bool raceNext = false;
  std::optional<records::Demo> raced;
  const app::Race* race = nullptr;
  std::uint64_t ghostShown = 0;  // the ghost's version drawn
  RowSpan ghostRows{};           // the output rows it covers
  std::string split;

  // The picture for the canvas, calm or not.
  SharpScaler scaler;
  CalmPicture calmPicture;
  bool calm = false;
  PictureRect box{0, 0, 0, 0};
  std::array<std::int32_t, 6> frame{};   // pixels, width, first row, end row, left, top
  std::array<std::int32_t, 4> placed{};  // the picture's box for tangleburr_place_picture
};

namespace {

// The n-th field (from 0) of a trace line, as a number.
int traceField(std::string_view line, int n) {
  for (; n > 0 && !line.empty(); --n) {
    const auto space = line.find(' ');
    line = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
  }
  int value = 0;
  for (const char c : line) {
    if (c < '0' || c > '9') {
      break;
    }
    value = value * 10 + (c - '0');
  }
  return value;
}

// An output that the page keeps: the trace, whose ticks are counted as they come (its sink gets
// one line at a time) and whose lines tell the phase and the score, or the demo, written whole
// once.
class PageOutput final : public app::Output {
 public:
  PageOutput(std::string& text, Page* page) : text_(text), page_(page) {}
  void writeLineByLine() override {}
  void write(std::string_view bytes) override {
    if (page_ == nullptr) {
      text_.assign(bytes);
      return;
    }
    text_ += bytes;
    // The heading for the turning, as the window reads it too: a new game's heads right.
    if (const auto heading = headingOfTraceLine(bytes)) {
      page_->keyboard.setHeading(*heading);
    }
    if (bytes.starts_with("game ")) {
      page_->phase = Phase::title;
    } else {
      ++page_->ticks;
      page_->score = traceField(bytes, 7);
      page_->phase = traceField(bytes, 8) != 0 ? Phase::play : Phase::gameOver;
    }
  }
  bool isOpen() const override { return true; }
  void abandon() override {}
  void whenBlocked(std::function<void()> /*check*/) override {}
  bool cutShort() const override { return false; }

 private:
  std::string& text_;
  Page* page_;
};

}  // namespace

// The opened demo goes to the run that watches it, not copied: it may be large, and a demo is
// watched once, by the run that its opening starts.
records::Demo PageFiles::readDemo(const std::string& path, const records::WaitReport& /*waiting*/) {
  if (path == kRacePath) {
    return *page_.raced;  // kept: it may be raced again
  }
  records::Demo demo = std::move(*page_.demo);
  page_.demo.reset();
  return demo;
}

std::unique_ptr<app::Output> PageFiles::openOutput(const std::string& path,
                                                   bool /*allowStandardOutput*/,
                                                   const records::WaitReport& /*waiting*/) {
  if (path == kTracePath) {
    return std::make_unique<PageOutput>(page_.trace, &page_);
  }
  return std::make_unique<PageOutput>(page_.demoText, nullptr);
}

void PageFiles::commitTogether(const std::vector<app::Output*>& /*outputs*/) {}

std::unique_ptr<services::Host> PageSession::makeHost(const Start& start) {
  WebSettings settings = page_.settings;
  if (!page_.firstRun) {
    settings.timeOfDay.reset();
  }
  page_.race = start.race;
  if (start.race != nullptr) {
    settings.timeOfDay = start.race->timeOfDay();  // so that the food falls as it did
  }
  page_.firstRun = false;
  Page* page = &page_;
  return std::make_unique<WebHost>(settings, page_.keyboard, page_.state,
                                   [page](services::ScreenView view) {
                                     page->view = view;
                                     page->scaler.invalidate();
                                   });
}

void PageSession::recording(records::DemoRecorder* recorder) { page_.recorder = recorder; }

records::PassProgress* PageSession::passProgress(services::Host& host) {
  return &static_cast<WebHost&>(host).firstPass(page_.viewer);
}

services::ProgramExit PageSession::watch(services::Host& host, records::Replay& replay) {
  // It starts playing, unless the page asked otherwise during the first pass (its requests
  // are kept for the viewer, as it asked them before the watching began).
  page_.viewer.playing = true;
  page_.watchedDemo = replay.demo();
  return static_cast<WebHost&>(host).watch(replay, page_.viewer);
}

// The watched run goes on live from the tick shown: the keyboard feeds the latch again, and the
// trace goes back to that tick (the live ticks follow it).
bool PageSession::goLive(services::Host& /*host*/, std::uint32_t tick) {
  page_.watching = false;
  page_.keyboard.reset(false, true);
  page_.keyboard.viewWith(false);
  std::string& trace = page_.trace;
  std::size_t cut = 0;
  if (tick > 0) {
    const std::string line = "tick " + std::to_string(tick) + " ";
    const std::size_t at = trace.starts_with(line) ? 0 : trace.find("\n" + line);
    cut = at == std::string::npos ? trace.size() : trace.find('\n', at + 1) + 1;
  }
  trace.resize(std::min(cut, trace.size()));
  page_.ticks = tick;
  page_.phase = Phase::play;
  return true;
}

void PageSession::keepBranch(const records::Demo& watched, std::uint32_t partedAt,
                             const records::Demo& /*branch*/, int score, bool /*recorded*/) {
  page_.branch = Page::Branch{runOf(records::formatDemo(watched)), partedAt, score};
}

}  // namespace tangleburr::hosts

namespace {

// The keyboard goes by the player's bindings from its next key event.
void useBindings(tangleburr::hosts::Page& page) {
  page.keyboard.inputs() =
      tangleburr::hosts::boundInputMap(page.bindings, tangleburr::hosts::InputMap::standard());
}

}  // namespace

using tangleburr::hosts::Page;
namespace app = tangleburr::app;
namespace hosts = tangleburr::hosts;
namespace records = tangleburr::records;
namespace services = tangleburr::services;

extern "C" {

EMSCRIPTEN_KEEPALIVE Page* tangleburr_page() {
  auto* page = new Page;
  useBindings(*page);
  return page;
}

// The page's settings from its query: a time of day and a pace, each null when not given,
// checked as the command line checks them. "" when they are good, else the command line's
// message.
EMSCRIPTEN_KEEPALIVE const char* tangleburr_configure(Page* page, const char* timeOfDay,
                                                      const char* pace) {
  page->message.clear();
  try {
    // Checked in the command line's order, the time of day first.
    const std::optional<float> seconds =
        timeOfDay != nullptr ? std::optional(app::timeOfDayOption(timeOfDay)) : std::nullopt;
    const int ticksPerSecond = pace != nullptr ? app::paceOption(pace) : app::Options{}.play.pace;
    page->settings.pace = ticksPerSecond;
    page->settings.timeOfDay = seconds;
  } catch (...) {
    page->message = "tangleburr: " + app::currentFailure().message;
  }
  return page->message.c_str();
}

// A demo is read as its bytes come (from the network or a file), a piece at a time, so that the
// page never holds its text: tangleburr_demo_begin, then tangleburr_demo_feed for each piece, then
// tangleburr_demo_end. Each returns "" while the demo is good so far, else the message that the
// command line gives for it, naming it as `name`; the reading is then over. A demo that breaks
// the format or goes past the most that a demo may hold is refused at the first byte that does,
// so an endless stream is read only that far. A good demo is watched by the next run that asks.
EMSCRIPTEN_KEEPALIVE const char* tangleburr_demo_begin(Page* page, const char* name) {
  page->message.clear();
  page->opening.reset();
  try {
    if (*name == '\0') {
      throw records::DemoError(records::kEmptyDemoName);
    }
    page->opening.emplace(name);
  } catch (...) {
    page->message = "tangleburr: " + app::currentFailure().message;
  }
  return page->message.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* tangleburr_demo_feed(Page* page, const char* bytes, int length) {
  page->message.clear();
  if (!page->opening) {
    return page->message.c_str();
  }
  try {
    page->opening->feed(std::string_view(bytes, static_cast<std::size_t>(length)));
  } catch (...) {
    page->opening.reset();
    page->message = "tangleburr: " + app::currentFailure().message;
  }
  return page->message.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* tangleburr_demo_end(Page* page) {
  page->message.clear();
  if (!page->opening) {
    return page->message.c_str();
  }
  try {
    records::Demo demo = page->opening->finish();
    page->demo = std::move(demo);
  } catch (...) {
    page->message = "tangleburr: " + app::currentFailure().message;
  }
  page->opening.reset();
  return page->message.c_str();
}

// Plays one run to its end: the opened demo when `watch`, else live from the keyboard, as the
// program's session plays it, with the page's trace and a recording of the run, a watched one
// too. Sleeps. Returns the exit status; a failure's message is then tangleburr_message.
EMSCRIPTEN_KEEPALIVE int tangleburr_run(Page* page, int watch) {
  page->watching = watch != 0 && page->demo;
  const bool racing = !page->watching && page->raceNext && page->watchedDemo;
  if (racing) {
    page->raced = std::move(*page->watchedDemo);
  }
  page->raceNext = false;
  page->race = nullptr;
  page->ghostShown = 0;
  page->ghostRows = {};
  page->keyboard.reset(page->watching, true);
  page->keyboard.viewWith(page->watching);
  page->watchedDemo.reset();
  page->watchedDemoText.reset();
  page->viewer = hosts::PageViewer{};
  page->viewer.playing = page->watching;
  page->state.stopRequested = false;
  page->phase = hosts::Phase::none;
  page->score = 0;
  page->end = hosts::RunEnd::none;
  page->branch.reset();
  page->calmPicture.reset();
  page->trace.clear();
  page->demoText.clear();
  page->message.clear();
  page->ticks = 0;
  page->view.reset();
  page->display = std::make_unique<services::DisplayState>();

  // The command line refuses --record with --playback; the page records what is watched too.
  app::Options options;
  options.trace = hosts::kTracePath;
  options.record = hosts::kDemoPath;
  options.play.pace = page->settings.pace;
  options.timeOfDay = page->firstRun ? page->settings.timeOfDay : std::nullopt;
  if (page->watching) {
    options.playback = hosts::kDemoPath;
  } else if (racing) {
    options.race = hosts::kRacePath;
    options.timeOfDay.reset();  // the raced run's
  }
  hosts::PageFiles files(*page);
  hosts::PageSession session(*page);
  // The session's messages, kept as the page's message without the last newline.
  struct PageMessages final : app::MessageSink {
    std::string text;
    void line(std::string_view line) override { text += line; }
  } err;
  const int status = app::playSession(options, files, session, *page->display, err, nullptr);
  page->race = nullptr;  // gone with the session; its last ghost stays in the picture
  if (page->watching && page->view) {
    // The viewer showed its replay's screen, which is gone: the run's last picture is kept here.
    page->view =
        services::ScreenView{page->display->screenPixels.data(), page->display->palette.data()};
    page->scaler.invalidate();
  }
  std::string message = err.text;
  while (!message.empty() && message.back() == '\n') {
    message.pop_back();
  }
  page->message = message;
  page->phase = hosts::Phase::none;
  // A run that the page did not stop ended as the game ends it: live only by Escape in play,
  // watched at the demo's end or its Escape.
  if (page->state.stopRequested) {
    page->end = hosts::RunEnd::stopped;
  } else {
    page->end = page->watching ? hosts::RunEnd::demoEnded : hosts::RunEnd::escape;
  }
  return status;
}

// Ends the run going on at its next latch read, wait or pause.
EMSCRIPTEN_KEEPALIVE void tangleburr_stop(Page* page) { page->state.stopRequested = true; }

EMSCRIPTEN_KEEPALIVE const char* tangleburr_message(Page* page) { return page->message.c_str(); }

// A key event at `now` (ms of the page's clock): 0 for a key that is the browser's, 1 for a key
// of the game, 2 to toggle full screen, 3 to stop watching, then the page's host actions: 4 help,
// 5 screenshot, 6 clip, 7 controls, 8 quit.
EMSCRIPTEN_KEEPALIVE int tangleburr_key(Page* page, const char* code, int down, int repeat,
                                        double now) {
  return static_cast<int>(page->keyboard.keyEvent(code, down != 0, repeat != 0, now));
}

// When the keys next have something to do by themselves (one switch held long is Escape), in ms
// of the page's clock, or -1; tangleburr_key_advance does it.
EMSCRIPTEN_KEEPALIVE double tangleburr_key_due(Page* page) {
  return page->keyboard.nextDue().value_or(-1);
}
EMSCRIPTEN_KEEPALIVE void tangleburr_key_advance(Page* page, double now) {
  page->keyboard.advance(now);
}

// The player's bindings, keys only (the page has no controller), as JSON: {"up": ["ArrowUp",
// "Numpad8"], ...}, every action.
EMSCRIPTEN_KEEPALIVE const char* tangleburr_bindings(Page* page) {
  const hosts::Bindings& bindings = page->bindings;
  std::string& text = page->message;
  text = "{";
  for (const hosts::Action action : hosts::allActions()) {
    text += text.size() > 1 ? ",\"" : "\"";
    text += hosts::actionName(action);
    text += "\":[";
    bool first = true;
    for (const hosts::Input input : bindings.inputs(action)) {
      if (!input.onController()) {
        text += first ? "\"" : ",\"";
        text += hosts::inputName(input, hosts::KeyNaming::page);
        text += '"';
        first = false;
      }
    }
    text += ']';
  }
  text += '}';
  return text.c_str();
}

// The bindings as the page keeps them in its storage: a line "action=KEY,KEY" per action.
EMSCRIPTEN_KEEPALIVE const char* tangleburr_bindings_text(Page* page) {
  page->message.clear();
  for (const hosts::Action action : hosts::allActions()) {
    page->message += hosts::formatBinding(page->bindings, action, hosts::KeyNaming::page) + '\n';
  }
  return page->message.c_str();
}

// Sets the bindings from that text, all at once: "" when they hold, else why not (and the
// bindings stay as they were).
EMSCRIPTEN_KEEPALIVE const char* tangleburr_set_bindings(Page* page, const char* text) {
  std::vector<hosts::Bindings::Assignment> assignments;
  std::string_view rest(text);
  page->message.clear();
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (line.empty()) {
      continue;
    }
    hosts::ParsedBinding parsed = hosts::parseBinding(line, hosts::KeyNaming::page);
    if (!parsed.assignment) {
      page->message = parsed.error;
      return page->message.c_str();
    }
    assignments.push_back(std::move(*parsed.assignment));
  }
  hosts::Bindings bindings;  // what is not named is as by default
  if (auto refusal = bindings.assign(assignments, hosts::KeyNaming::page)) {
    page->message = *refusal;
  } else {
    page->bindings = bindings;
    useBindings(*page);
  }
  return page->message.c_str();
}

// Binds the key `code` to `action`: in place of the action's keys (`replace`) or beside them,
// taken from the action that had it. "" when done, else why it is refused (nothing changes): the
// page has no controller, so an action of the game's left with no key would be out of reach.
EMSCRIPTEN_KEEPALIVE const char* tangleburr_bind(Page* page, const char* action, const char* code,
                                                 int replace) {
  page->message.clear();
  const auto named = hosts::actionNamed(action);
  const auto input = hosts::inputNamed(code, hosts::KeyNaming::page);
  hosts::Bindings next = page->bindings;
  if (!named) {
    page->message = std::string("no action is named '") + action + "'";
  } else if (!input || input->onController()) {
    page->message = std::string("no key is named '") + code + "'";
  } else if (std::string_view(code) == "Tab") {
    page->message = "Tab is the page's: it goes between the game and the controls";
  } else if (auto refusal = replace != 0 ? next.replaceKind(*named, *input, hosts::KeyNaming::page)
                                         : next.add(*named, *input, hosts::KeyNaming::page)) {
    page->message = *refusal;
  }
  for (const hosts::Action game : hosts::allActions()) {
    if (!page->message.empty() || !hosts::reachesLatch(game) || game == hosts::Action::start) {
      continue;  // "any key" starts a game: start needs no key of its own
    }
    const auto& inputs = next.inputs(game);
    if (std::none_of(inputs.begin(), inputs.end(),
                     [](hosts::Input input) { return !input.onController(); })) {
      page->message = std::string(hosts::actionName(game)) + " would have no key left";
    }
  }
  if (page->message.empty()) {
    page->bindings = next;
    useBindings(*page);
  }
  return page->message.c_str();
}

EMSCRIPTEN_KEEPALIVE void tangleburr_reset_bindings(Page* page) {
  page->bindings.reset();
  useBindings(*page);
}

// The turning: 0 absolute, 1 two keys, 2 one switch.
EMSCRIPTEN_KEEPALIVE void tangleburr_turning(Page* page, int turning) {
  page->keyboard.setTurning(turning == 1   ? hosts::Turning::twoKeys
                            : turning == 2 ? hosts::Turning::oneSwitch
                                           : hosts::Turning::absolute);
}

EMSCRIPTEN_KEEPALIVE void tangleburr_release_keys(Page* page) { page->keyboard.releaseHeldKeys(); }

EMSCRIPTEN_KEEPALIVE void tangleburr_set_hidden(Page* page, int hidden) {
  page->state.hidden = hidden != 0;
}

// A dialog or a control of the page has the keyboard (the game stands still), or has it no more.
EMSCRIPTEN_KEEPALIVE void tangleburr_set_page_has_keys(Page* page, int has) {
  page->state.pageHasKeys = has != 0;
}

// The page lost the focus (another window or tab took it) or has it back: live play freezes
// until it is back and a key is pressed.
EMSCRIPTEN_KEEPALIVE void tangleburr_set_away(Page* page, int away) {
  if (away != 0) {
    page->keyboard.queue().windowAway();
  } else {
    page->keyboard.queue().windowBack();
  }
}

// The pause button: as the Pause key. The resume button: ends a freeze without a key.
EMSCRIPTEN_KEEPALIVE void tangleburr_pause_key(Page* page) { page->keyboard.pauseKey(); }
EMSCRIPTEN_KEEPALIVE void tangleburr_resume(Page* page) { page->keyboard.queue().resume(); }

// Where the run stands, for the page's overlays: the phase (0 none, 1 the title wait, 2 play,
// 3 the wait after game over) + 4 x the freeze's cause (0 none, 1 the Pause key, 2 the page
// left) + 16 when a demo is watched + 32 x how the last run ended (0 not yet, 1 Escape in play,
// 2 the demo's end, 3 stopped by the page).
EMSCRIPTEN_KEEPALIVE int tangleburr_state(Page* page) {
  // Watching, the viewer's pause is the freeze of the Pause key.
  const int freeze = page->watching ? (page->viewer.playing ? 0 : 1)
                                    : static_cast<int>(page->keyboard.queue().freezeCause());
  return static_cast<int>(page->phase) + 4 * freeze + (page->watching ? 16 : 0) +
         32 * static_cast<int>(page->end);
}

// Where the picture goes in a canvas of width x height pixels for a scaling (0 fit, 1 integer,
// 2 square), as the window places it (picture/picture.h): x, y, width, height.
EMSCRIPTEN_KEEPALIVE const std::int32_t* tangleburr_place_picture(Page* page, int scaling,
                                                                  int width, int height) {
  const hosts::Scaling chosen = scaling == 1   ? hosts::Scaling::integer
                                : scaling == 2 ? hosts::Scaling::square
                                               : hosts::Scaling::fit;
  const hosts::PictureRect rect = hosts::placePicture(chosen, width, height);
  page->placed = {rect.x, rect.y, rect.width, rect.height};
  return page->placed.data();
}

// Turns the calm picture on or off: the picture shown changes, the game's screen does not.
EMSCRIPTEN_KEEPALIVE void tangleburr_calm(Page* page, int on) {
  if (page->calm != (on != 0)) {
    page->calm = on != 0;
    page->calmPicture.reset();
    page->scaler.invalidate();
  }
}

// Brings the picture up to date for the box (x, y, width, height) of a canvas, in its pixels;
// `whole` when the canvas lost what was drawn (cleared, resized). Returns the rows to draw (six
// numbers: the pixels' address, the width, the first row, the end row, and where the picture's
// top left corner goes), or null when nothing changed since the last call.
EMSCRIPTEN_KEEPALIVE const std::int32_t* tangleburr_frame(Page* page, int x, int y, int width,
                                                          int height, int whole) {
  if (!page->view || width <= 0 || height <= 0) {
    return nullptr;
  }
  const hosts::PictureRect picture{x, y, width, height};
  if (whole != 0) {
    page->scaler.invalidate();
  }
  if (!(picture == page->box)) {
    page->box = picture;
    page->scaler.resize(picture.width, picture.height);
    page->scaler.invalidate();
  }
  const std::uint8_t* pixels =
      page->calm ? page->calmPicture.update(page->view->pixels, page->view->palette)
                 : page->view->pixels;
  auto band = page->scaler.update(pixels, hosts::canvasColours(page->view->palette));
  if (page->race != nullptr) {
    // The ghost over the picture: its old rows written again first when it changed or the
    // scaler wrote under it, so that it is never drawn over itself. Its white is the same in
    // the canvas's byte order.
    const tangleburr::app::Ghost& ghost = page->race->ghost();
    const hosts::RowSpan old = page->ghostRows;
    const bool under = band && !old.empty() && band->first < old.end && old.first < band->end;
    if (ghost.version != page->ghostShown || under) {
      page->scaler.rewriteRows(old.first, old.end);
      const hosts::GhostLayer layer{ghost.shown ? ghost.lit.data() : nullptr, ghost.points.data(),
                                    ghost.shown ? ghost.points.size() : 0, ghost.version, ""};
      page->ghostRows = hosts::drawGhostOutline(
          layer, {page->scaler.output(), static_cast<std::size_t>(page->scaler.width()),
                  page->scaler.width(), page->scaler.height()});
      page->ghostShown = ghost.version;
      hosts::RowSpan changed = hosts::unite(old, page->ghostRows);
      if (band) {
        changed = hosts::unite(changed, {band->first, band->end});
      }
      if (!changed.empty()) {
        band = hosts::SharpScaler::RowBand{changed.first, changed.end};
      }
    }
  }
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
  if (page->watching) {  // the demo watched
    if (!page->watchedDemoText) {
      page->watchedDemoText = page->watchedDemo ? records::formatDemo(*page->watchedDemo) : "";
    }
    return page->watchedDemoText->c_str();
  }
  if (page->recorder != nullptr) {
    page->demoText = records::formatDemo(page->recorder->finish(false));
  }
  return page->demoText.c_str();
}

EMSCRIPTEN_KEEPALIVE double tangleburr_ticks(Page* page) {
  return page->watching ? page->viewer.tick : page->ticks;
}

// The viewer while a demo is watched: go to the state after `tick`, play (1) or pause (0), play
// at `times` the pace (0: as fast as possible). Each is taken at the run's next wake.
EMSCRIPTEN_KEEPALIVE void tangleburr_view_seek(Page* page, double tick) {
  page->viewer.seek = static_cast<std::uint32_t>(std::clamp(tick, 0.0, 4294967295.0));
}
EMSCRIPTEN_KEEPALIVE void tangleburr_view_play(Page* page, int play) {
  page->viewer.play = play != 0;
}
EMSCRIPTEN_KEEPALIVE void tangleburr_view_speed(Page* page, double times) {
  page->viewer.speed = times;
}
// Play from here: the watched run goes on live from the tick shown, at the run's next wake.
EMSCRIPTEN_KEEPALIVE void tangleburr_view_play_from_here(Page* page) {
  page->viewer.playFromHere = true;
}
// The run that the watched demo is, as the branches name it ("" when none is watched); the
// branch that the run just ended made (the run it came from, "" when it made none), the tick
// where it parted and its score.
EMSCRIPTEN_KEEPALIVE const char* tangleburr_watched_run(Page* page) {
  page->watchedRun = page->watchedDemo ? hosts::runOf(records::formatDemo(*page->watchedDemo)) : "";
  return page->watchedRun.c_str();
}
// The tick that the viewer shows, or showed last: where a run taken over went on from.
EMSCRIPTEN_KEEPALIVE double tangleburr_view_tick(Page* page) { return page->viewer.tick; }
EMSCRIPTEN_KEEPALIVE const char* tangleburr_branch_run(Page* page) {
  return page->branch ? page->branch->run.c_str() : "";
}
EMSCRIPTEN_KEEPALIVE double tangleburr_branch_tick(Page* page) {
  return page->branch ? page->branch->tick : -1;
}
EMSCRIPTEN_KEEPALIVE int tangleburr_branch_score(Page* page) {
  return page->branch ? page->branch->score : 0;
}
// The viewer's state: the run's length in ticks, and whether it plays.
EMSCRIPTEN_KEEPALIVE double tangleburr_view_length(Page* page) { return page->viewer.length; }
// The viewer's status line (the state, the speed, the tick and time, the game and score).
EMSCRIPTEN_KEEPALIVE const char* tangleburr_view_status(Page* page) {
  return page->viewer.status.c_str();
}
// How the watched demo says its run was played: pace, aids, the time of day's origin, a line each.
EMSCRIPTEN_KEEPALIVE const char* tangleburr_view_played(Page* page) {
  return page->viewer.played.c_str();
}
// How far the first pass over a watched demo got, in thousandths of the demo (a guess: its
// last key and end), or -1 outside it.
EMSCRIPTEN_KEEPALIVE int tangleburr_view_first_pass(Page* page) {
  const hosts::PageViewer& viewer = page->viewer;
  if (!viewer.firstPass || viewer.firstPassTotal == 0) {
    return -1;
  }
  return static_cast<int>(std::min<std::uint64_t>(
      999, std::uint64_t{viewer.firstPassDone} * 1000 / viewer.firstPassTotal));
}
EMSCRIPTEN_KEEPALIVE int tangleburr_view_playing(Page* page) {
  return page->viewer.playing ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int tangleburr_score(Page* page) { return page->score; }

// The keys of the watched demo's ticks `first` to `first + count - 1`, for the input strip:
// stripKeysText's lines ("TICK p:LABEL r:LABEL ..."); empty when nothing is watched.
EMSCRIPTEN_KEEPALIVE const char* tangleburr_view_keys(Page* page, double first, double count) {
  page->keysText.clear();
  if (page->watchedDemo && first >= 1 && count >= 1) {
    page->keysText =
        hosts::stripKeysText(*page->watchedDemo, static_cast<std::uint32_t>(std::min(first, 4e9)),
                             static_cast<std::uint32_t>(std::min(count, 1e4)));
  }
  return page->keysText.c_str();
}

// Race this run: the next live run races the demo watched last (1), or there is none (0).
EMSCRIPTEN_KEEPALIVE int tangleburr_race_next(Page* page) {
  page->raceNext = page->watchedDemo.has_value();
  return page->raceNext ? 1 : 0;
}
// The race's split to say now ("food 3: +12 ticks (behind)"), empty outside a race.
EMSCRIPTEN_KEEPALIVE const char* tangleburr_race_split(Page* page) {
  page->split = page->race != nullptr ? page->race->splits().text() : std::string();
  return page->split.c_str();
}

// The game's own screen as 320x200 RGBA pixels (each 6-bit component as the screenshot writes
// it), for the page's screenshot; null before the screen is set.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tangleburr_screen(Page* page) {
  if (!page->view) {
    return nullptr;
  }
  page->screenRgba.resize(std::size_t{services::kScreenBytes} * 4);
  for (std::size_t i = 0; i < std::size_t{services::kScreenBytes}; ++i) {
    const services::Rgb6 colour = page->view->palette[page->view->pixels[i]];
    page->screenRgba[4 * i] = services::eightBitComponent(colour.red);
    page->screenRgba[4 * i + 1] = services::eightBitComponent(colour.green);
    page->screenRgba[4 * i + 2] = services::eightBitComponent(colour.blue);
    page->screenRgba[4 * i + 3] = 255;
  }
  return page->screenRgba.data();
}

}  // extern "C"
