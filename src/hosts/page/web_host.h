#pragma once
// The browser's host: the screen handed to the page, which shows it on its canvas; keyboard
// bytes from the page's key events; the delays after the ticks paced on the page's clock,
// yielding to the browser while they wait (the whole run is one call that sleeps, by asyncify);
// the game standing still for the freeze as in the window (the Pause key, the page left), for a
// hidden tab and while the page has the keyboard (help, a menu, a notice or a control), when no
// tick runs and no key is taken; the time of day from the local clock.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "live_host/tick_pacer.h"
#include "live_host/web_keyboard.h"
#include "records/replay.h"
#include "services/host.h"

namespace tangleburr::hosts {

// What the page tells a run while it sleeps.
struct PageState {
  bool hidden = false;         // the tab is hidden: the clock stops
  bool pageHasKeys = false;    // a dialog or a control of the page has the keyboard
  bool stopRequested = false;  // the page ends the run at the next chance
};

// The viewer as the page drives it while a demo is watched: what the page asks (each taken once),
// and what it shows.
struct PageViewer {
  std::optional<std::uint32_t> seek;
  std::optional<bool> play;  // true: play, false: pause
  std::optional<double> speed;
  bool playFromHere = false;  // take the run over at the tick shown
  std::uint32_t tick = 0;
  std::uint32_t length = 0;
  bool playing = false;
  std::string status;  // the viewer's status line
  std::string played;  // how the demo says its run was played, a line for each fact
  // The first pass over the demo, before the watching begins: how far it got, of about how far.
  bool firstPass = false;
  std::uint32_t firstPassDone = 0;
  std::uint32_t firstPassTotal = 0;
};

struct WebSettings {
  int pace = 60;                   // ticks per second
  std::optional<float> timeOfDay;  // instead of the clock
};

class WebHost final : public services::Host {
 public:
  WebHost(const WebSettings& settings, WebKeyboard& keyboard, const PageState& page,
          std::function<void(services::ScreenView)> show);

  void openScreen(services::ScreenView view) override { show_(view); }
  std::optional<std::uint8_t> pollKeyByte() override;
  std::uint8_t waitKeyByte() override;
  void pause(const KeyDelivery& deliver) override;
  float timeOfDay() override;
  bool standardInputRedirected() override { return false; }
  // Watches `replay` with the viewer (viewer/viewer.h), its keys from the page's keyboard
  // and its requests from `viewer`, until the page stops it, Escape, or the playing reaches the
  // run's end, which it returns; or until the page or the P key takes the run over (the replay
  // then stands at the tick shown, ExitCause::takenOver). Sleeps.
  services::ProgramExit watch(records::Replay& replay, PageViewer& viewer);
  // What the replay's first pass tells, before watch(): it sleeps every few tens of milliseconds,
  // so that the page goes on and shows how far the pass got (in `viewer`), and it ends the run
  // when the page stops it. Sleeps.
  records::PassProgress& firstPass(PageViewer& viewer);
  std::optional<std::uint8_t> readStandardInputByte() override { return std::nullopt; }

 private:
  class FirstPass final : public records::PassProgress {
   public:
    FirstPass(const WebHost& host, PageViewer& viewer) : host_(host), viewer_(viewer) {}
    void passing(std::uint32_t done, std::uint32_t total) override;
    void end() { over_ = true; }

   private:
    const WebHost& host_;
    PageViewer& viewer_;
    double lastSleep_ = -1;  // ms, the page's clock
    bool over_ = false;      // the first pass is done: the seeks' passes go on without sleeps
  };

  void checkStop() const;
  // The game stands still: the freeze (the Pause key, the page left), a hidden tab, or the page
  // has the keyboard.
  bool standing() const;
  // Sleeps while the game stands; true when it stood at all.
  bool standStill();

  WebSettings settings_;
  WebKeyboard& keyboard_;
  const PageState& page_;
  std::function<void(services::ScreenView)> show_;
  TickPacer pacer_;
  std::optional<FirstPass> firstPass_;
};

}  // namespace tangleburr::hosts
