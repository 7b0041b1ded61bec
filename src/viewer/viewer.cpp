/*
 * Turns key bytes into viewer commands, applies those and the passing of time to a replay, and
 * draws the status, timeline and help into a pixel band. Seeks are recorded first and carried out
 * later: moveTo and playOnTo only set a target, and settle, run by advance, moves the replay
 * there. Until then position reports the target, so commands given in quick succession build on
 * each other. At a new game advance can stop on the waits before it and hold their stored screens
 * for a while. drawViewerBand also leaves the bar's rectangle in the band, and timelineTick needs
 * it to turn a click into a tick, so drawing comes before hit testing.
 */
#include "viewer/viewer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "live_host/set_one_keys.h"
#include "services/character_font.h"
#include "viewer/input_strip.h"

namespace tangleburr::hosts {
namespace {

// The press codes of the viewer's keys. The arrows and the cursor block's keys are read with or
// without the prefix: the keypad's keys in the same places do the same.
constexpr std::uint8_t kEscape = setOneKeyOf("Escape").code;
constexpr std::uint8_t kCtrl = setOneKeyOf("ControlLeft").code;  // the right one after the prefix
constexpr std::uint8_t kKeyH = setOneKeyOf("KeyH").code;
constexpr std::uint8_t kLeftShift = setOneKeyOf("ShiftLeft").code;
constexpr std::uint8_t kComma = setOneKeyOf("Comma").code;
constexpr std::uint8_t kPeriod = setOneKeyOf("Period").code;
constexpr std::uint8_t kRightShift = setOneKeyOf("ShiftRight").code;
constexpr std::uint8_t kPrintScreen = setOneKeyOf("PrintScreen").code;  // only after the prefix
constexpr std::uint8_t kSpace = setOneKeyOf("Space").code;
constexpr std::uint8_t kF1 = setOneKeyOf("F1").code;
constexpr std::uint8_t kKeyC = setOneKeyOf("KeyC").code;
constexpr std::uint8_t kKeyP = setOneKeyOf("KeyP").code;
constexpr std::uint8_t kKeyB = setOneKeyOf("KeyB").code;
constexpr std::uint8_t kHome = setOneKeyOf("Home").code;
constexpr std::uint8_t kUp = setOneKeyOf("ArrowUp").code;
constexpr std::uint8_t kPageUp = setOneKeyOf("PageUp").code;
constexpr std::uint8_t kLeft = setOneKeyOf("ArrowLeft").code;
constexpr std::uint8_t kRight = setOneKeyOf("ArrowRight").code;
constexpr std::uint8_t kEnd = setOneKeyOf("End").code;
constexpr std::uint8_t kDown = setOneKeyOf("ArrowDown").code;
constexpr std::uint8_t kPageDown = setOneKeyOf("PageDown").code;
constexpr std::uint8_t kF12 = setOneKeyOf("F12").code;

// Colours of the band, 0xAARRGGBB.
constexpr std::uint32_t kShade = 0xB0000000U;
constexpr std::uint32_t kText = 0xFFFFFFFFU;
constexpr std::uint32_t kBar = 0xFF383838U;
constexpr std::uint32_t kPlayed = 0xFF6A6A6AU;
constexpr std::uint32_t kGameStart = 0xFFFFFFFFU;
constexpr std::uint32_t kDeath = 0xFFE04040U;
constexpr std::uint32_t kPosition = 0xFFFFD040U;
constexpr std::uint32_t kBranch = 0xFF40D8FFU;  // where a branch parts
constexpr std::uint32_t kScore = 0xFFE8FFE8U;   // 5:1 on kPlayed, 11:1 on kBar

// m:ss.cc, or h:mm:ss.cc from an hour on.
std::string clockText(std::uint32_t ticks, int pace) {
  // Widened before the multiplication, since 32 bits would overflow from 42,949,673 ticks on. The
  // division drops what is below a hundredth: 5,025 ticks at pace 50 are 10,050 hundredths, shown
  // as 1:40.50. A pace of zero would divide by zero.
  const auto hundredths = static_cast<std::uint64_t>(ticks) * 100U / static_cast<unsigned>(pace);
  const auto minutes = static_cast<unsigned long long>(hundredths / 6000U);
  const auto seconds = static_cast<unsigned long long>(hundredths / 100U % 60U);
  const auto rest = static_cast<unsigned long long>(hundredths % 100U);
  char text[40];
  if (minutes >= 60) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu.%02llu", minutes / 60, minutes % 60,
                  seconds, rest);
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu.%02llu", minutes, seconds, rest);
  }
  return text;
}

// `text` in at most `columns` characters: its end, after "...", when it is longer.
std::string fitText(const std::string& text, std::size_t columns) {
  // Lengths are in bytes, one font cell each. In 10 columns "screenshot saved" becomes "...t
  // saved": three dots and the last seven characters.
  if (text.size() <= columns) {
    return text;
  }
  // No room for the dots and any text, so the start is kept; this also keeps columns - 3 below
  // from wrapping round.
  if (columns <= 3) {
    return text.substr(0, columns);
  }
  return "..." + text.substr(text.size() - (columns - 3));
}

// A speed of 0 stands for as fast as possible, not for standing still. Fractions are shown by
// their rounded inverse, so 0.25 gives "x1/4".
std::string speedText(double speed) {
  char text[16];
  if (speed == 0) {
    std::snprintf(text, sizeof text, "max");
  } else if (speed < 1) {
    std::snprintf(text, sizeof text, "x1/%ld", std::lround(1 / speed));
  } else {
    std::snprintf(text, sizeof text, "x%ld", std::lround(speed));
  }
  return text;
}

// Draws into a band it only refers to: the band must outlive it and have its width, height and
// pixels set before the first call. Every drawing goes through fill, which does the clipping.
class Canvas {
 public:
  Canvas(ViewerBand& band, int scale) : band_(band), scale_(scale) {}

  // Right and bottom are exclusive. The colour replaces what was there, alpha included, with no
  // blending, so later calls cover earlier ones.
  void fill(int left, int top, int right, int bottom, std::uint32_t colour) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, band_.width);
    bottom = std::min(bottom, band_.height);
    for (int y = top; y < bottom; ++y) {
      std::uint32_t* row = band_.pixels.data() + static_cast<std::size_t>(y * band_.width);
      // Clipping can leave right below left, as for a rectangle wholly off the left edge; the max
      // makes that an empty run instead of a reversed one.
      std::fill(row + left, row + std::max(left, right), colour);
    }
  }

  // Text in the 8x8 font from (x, y), each font pixel a square of the scale; returns its end.
  int text(int x, int y, const std::string& text, std::uint32_t colour) {
    for (const char c : text) {
      // Eight bytes a glyph, one for each row, so "A" (65) starts at 520. The cast to unsigned
      // char keeps bytes from 128 up from becoming negative indexes.
      const auto glyph = static_cast<std::size_t>(static_cast<unsigned char>(c)) * 8;
      for (int row = 0; row < 8; ++row) {
        const std::uint8_t bits = services::characterFont[glyph + static_cast<std::size_t>(row)];
        for (int column = 0; column < 8; ++column) {
          // The highest bit is the leftmost pixel.
          if ((bits & (0x80U >> column)) != 0) {
            fill(x + column * scale_, y + row * scale_, x + (column + 1) * scale_,
                 y + (row + 1) * scale_, colour);
          }
        }
      }
      x += 8 * scale_;
    }
    return x;
  }

  // Must advance as text() does, 8 font pixels a byte: five characters at scale 2 take 80 pixels.
  int textWidth(const std::string& text) const {
    return static_cast<int>(text.size()) * 8 * scale_;
  }

 private:
  ViewerBand& band_;
  int scale_;
};

}  // namespace

// Gives a command only for a press, or for the Pause key; bytes that do not complete an event,
// releases and unused keys give none. Held modifiers are remembered between calls, so each byte
// has to pass through here in order.
std::optional<ViewerCommand> ViewerKeys::feed(std::uint8_t byte) {
  const auto event = reader_.feed(byte);
  if (!event) {
    return std::nullopt;
  }
  // Pause is told by its own flag, so it is dealt with before the code is looked at.
  if (event->pause) {
    return ViewerCommand::togglePause;
  }
  const std::uint8_t code = event->code;
  const bool extended = event->extended;
  const bool press = event->press;
  if (code == kLeftShift && !extended) {
    leftShift_ = press;  // after the prefix: the cursor block's fake shift, not a Shift key
  } else if (code == kRightShift && !extended) {
    rightShift_ = press;
  } else if (code == kCtrl) {
    (extended ? rightCtrl_ : leftCtrl_) = press;
  }
  // Releases are dropped only here, after the modifiers have seen them; dropped earlier, a Shift
  // or Ctrl once pressed would count as held for good.
  if (!press) {
    return std::nullopt;
  }
  // Each side has its own flag, so letting go of one Shift while the other is down still leaves
  // Shift held.
  const bool shift = leftShift_ || rightShift_;
  const bool ctrl = leftCtrl_ || rightCtrl_;
  const auto stepOrJump = [&](ViewerCommand step, ViewerCommand jump, ViewerCommand longJump) {
    // Ctrl wins when both are held.
    return ctrl ? longJump : shift ? jump : step;
  };
  switch (code) {
    case kSpace:
      return ViewerCommand::togglePause;
    case kLeft:
    case kComma:
      return stepOrJump(ViewerCommand::stepBack, ViewerCommand::jumpBack,
                        ViewerCommand::jumpBackLong);
    case kRight:
    case kPeriod:
      return stepOrJump(ViewerCommand::stepForward, ViewerCommand::jumpForward,
                        ViewerCommand::jumpForwardLong);
    case kUp:
      return ViewerCommand::faster;
    case kDown:
      return ViewerCommand::slower;
    case kHome:
      return ViewerCommand::toStart;
    case kEnd:
      return ViewerCommand::toEnd;
    case kPageUp:
      return ViewerCommand::previousGame;
    case kPageDown:
      return ViewerCommand::nextGame;
    case kF1:
    case kKeyH:
      return ViewerCommand::toggleHelp;
    case kF12:
      return ViewerCommand::screenshot;
    case kKeyC:
      return ViewerCommand::saveClip;
    case kKeyP:
      return ViewerCommand::playFromHere;
    case kKeyB:
      return ViewerCommand::branches;
    // Without the prefix this code is the keypad's asterisk, which does nothing here.
    case kPrintScreen:
      return extended ? std::optional(ViewerCommand::screenshot) : std::nullopt;
    case kEscape:
      return ViewerCommand::stopWatching;
    default:
      return std::nullopt;
  }
}

// Gives an inclusive range that ends at the tick shown, reaches back ten seconds at most and does
// not cross into an earlier game. At pace 50 and tick 1200 it is 701 to 1200, 500 ticks; if the
// game began at tick 900, it is 900 to 1200.
std::optional<records::ClipRange> clipOfLastSeconds(const records::RunTimeline& timeline,
                                                    std::uint32_t shown, int pace) {
  const std::uint32_t last = std::min(shown, timeline.length);
  // Tick 0 is the state before the first tick, so there is nothing to clip yet.
  if (last == 0) {
    return std::nullopt;
  }
  const std::uint32_t span = 10 * static_cast<std::uint32_t>(pace);
  // The test comes before the subtraction because the values are unsigned: early in a run last -
  // span would wrap to a huge tick.
  std::uint32_t first = last > span ? last - span + 1 : 1;
  if (const auto game = timeline.gameAt(last)) {
    first = std::max(first, timeline.games[*game].firstTick);
  }
  return records::ClipRange{first, last};
}

// Built at the first call and kept for the program's life, so the reference stays valid.
// drawViewerBand copies the list before adding lines to it.
const std::vector<std::string>& viewerHelpLines() {
  // At most 38 characters a line: the smallest window's band has room for that.
  static const std::vector<std::string> lines = {
      "Space, Pause   play or pause",       "Left, Right    a tick back, on (, .)",
      "Shift+arrow    a second back, on",   "Ctrl+arrow     ten seconds back, on",
      "Up, Down       faster, slower",      "Home, End      the start, the end",
      "PgUp, PgDn     previous, next game", "click, drag    go to that tick",
      "F12, Print     screenshot (PNG)",    "C              clip: last 10 s (WebP)",
      "P              play from here",      "B              branches of this run",
      "F11, Alt+Enter full screen",         "F1, H          this help",
      "Escape         stop watching",
  };
  return lines;
}

// Tells what was not recorded ("unknown") from what was recorded as empty ("none", "throughout").
// Only the first pace change is spelled out and the others are counted: pace 50 with three
// changes, the first to 70 at tick 300, reads "50, 70 at tick 300 (+2)".
std::vector<std::string> playedWithLines(const records::PlayedWith& played) {
  std::string pace = "unknown";
  if (played.pace) {
    pace = std::to_string(*played.pace);
    if (played.paceChanges.empty()) {
      pace += " throughout";
    } else {
      const auto& first = played.paceChanges.front();
      pace += ", " + std::to_string(first.pace) + " at tick " + std::to_string(first.tick);
      if (played.paceChanges.size() > 1) {
        pace += " (+" + std::to_string(played.paceChanges.size() - 1) + ")";
      }
    }
  }
  std::string aids = "unknown";
  if (played.aids) {
    // Cleared when there are aids to list, since the loop takes an empty string as the sign that
    // no comma is needed yet.
    aids = played.aids->empty() ? "none" : "";
    for (const std::string& aid : *played.aids) {
      aids += (aids.empty() ? "" : ", ") + aid;
    }
  }
  using From = records::PlayedWith::TimeOfDayFrom;
  const char* from = !played.timeOfDayFrom                   ? "unknown"
                     : *played.timeOfDayFrom == From::clock  ? "the clock's"
                     : *played.timeOfDayFrom == From::chosen ? "chosen"
                                                             : "a board's daily seed";
  // Keeps to the 38 characters of the help lines: 35 and three dots. The time of day needs no cut,
  // as its longest form has 35.
  const auto cut = [](std::string line) {
    return line.size() <= 38 ? line : line.substr(0, 35) + "...";
  };
  return {cut("pace played    " + pace), cut("input aids     " + aids),
          std::string("time of day    ") + from};
}

// The pace is in ticks a second at speed 1. It must be above zero, because the clock and the wait
// for the next tick divide by it.
Viewer::Viewer(records::Replay& replay, int pace) : replay_(replay), pace_(pace) {}

// Where the viewer stands or is about to stand, from 0 to one past the last tick. That extra place
// means the run has ended: with 1000 ticks, 1000 is the last tick still shown and 1001 the end.
std::uint32_t Viewer::position() const {
  // A waiting target comes before the seek under way, so a command that arrives during a seek
  // counts from the newest destination.
  if (target_ || seeking_) {
    return static_cast<std::uint32_t>(target_ ? *target_ : *seeking_);
  }
  if (held_) {
    return heldAfter_;
  }
  return replay_.ended() ? replay_.timeline().length + 1 : replay_.tick();
}

// By the time waits are held the replay has already played through them, so its own display is
// ahead of what should be seen.
const services::DisplayState& Viewer::screen() const {
  return held_ ? replay_.waitScreens()[*held_].screen : replay_.display();
}

// Milliseconds at speed 1; advance scales the elapsed time by the speed, not this value.
double Viewer::heldFor(records::Replay::WaitScreen::Wait wait) {
  return wait == records::Replay::WaitScreen::Wait::gameOver ? kGameOverHeld : kTitleHeld;
}

// Makes the replay itself stand at the tick the viewer shows. At the run's end that is the last
// tick, and during a held wait the tick before it. The seek is settled at once, so the replay is
// there on return.
void Viewer::standAtShownTick() {
  pause();
  seek(tick());
  settle();
}

std::uint32_t Viewer::tick() const { return std::min(position(), replay_.timeline().length); }

bool Viewer::ended() const { return position() > replay_.timeline().length; }

// Only notes the destination; settle does the seek. Positions are signed and 64 bits wide, so a
// jump back from near the start goes below zero and is clamped to 0 instead of wrapping.
void Viewer::moveTo(std::int64_t position) {
  held_.reset();
  // A seek lands on a tick, so that the tick shown and the picture agree: past the last tick on
  // the last one. Only playing on reaches the run's end, and a seek onward leaves it there.
  const std::int64_t last = replay_.timeline().length;
  // With 1000 ticks, a jump of 50 from 990 lands on 1000. Once the run has ended, the same jump
  // sets no target and leaves the end in place.
  if (!(position > last && ended())) {
    target_ = std::clamp<std::int64_t>(position, 0, last);
  }
  // The part of a tick already earned is dropped, so the new tick is shown for its full time.
  due_ = 0;
  changed_ = true;
}

void Viewer::playOnTo(std::int64_t position) {
  // On past the last tick: to the run's end, where a playback without seeks ends.
  held_.reset();
  // One past the last tick is allowed here, unlike in moveTo, which is how playing reaches the
  // end.
  const std::int64_t end = std::int64_t{replay_.timeline().length} + 1;
  target_ = std::clamp<std::int64_t>(position, 0, end);
  due_ = 0;
  changed_ = true;
}

// Carries out the recorded target and tells whether there was one. It loops because a new target
// may be set while the replay seeks; that one is then sought in the next round.
bool Viewer::settle() {
  bool sought = false;
  while (target_) {
    seeking_ = std::exchange(target_, std::nullopt);
    struct Done {
      // A destructor clears the mark, so that it goes even when the seek throws; left set,
      // position would report that destination from then on.
      std::optional<std::int64_t>& seeking;
      ~Done() { seeking.reset(); }
    } done{seeking_};
    replay_.seek(static_cast<std::uint32_t>(*seeking_));
    sought = true;
  }
  return sought;
}

void Viewer::seek(std::uint32_t tick) { moveTo(tick); }

void Viewer::play() {
  // Without going back, advance would find the replay ended and stop playing again at once.
  if (ended()) {
    moveTo(0);  // played again from the start
  }
  playing_ = true;
  changed_ = true;
}

// Picks the speed nearest by ratio, not by difference: between 2 and 4, a wish for 3 gives 4,
// since 4/3 is less than 3/2. Zero or less picks the last entry, the unlimited speed, which the
// loop leaves out because a ratio with 0 has no finite logarithm.
void Viewer::setSpeed(double times) {
  if (times <= 0) {
    speed_ = kSpeeds.size() - 1;
  } else {
    std::size_t nearest = 0;
    for (std::size_t i = 0; i + 1 < kSpeeds.size(); ++i) {
      if (std::abs(std::log(kSpeeds[i] / times)) < std::abs(std::log(kSpeeds[nearest] / times))) {
        nearest = i;
      }
    }
    speed_ = nearest;
  }
  changed_ = true;
}

void Viewer::apply(ViewerCommand command) {
  // Read before anything below moves the position. As it includes a waiting target, three steps
  // forward from tick 100 reach 103 even when no seek has run in between.
  const std::int64_t at = position();
  const std::int64_t second = pace_;
  const records::RunTimeline& timeline = replay_.timeline();
  changed_ = true;
  switch (command) {
    case ViewerCommand::togglePause:
      if (playing_) {
        pause();
      } else {
        play();
      }
      return;
    case ViewerCommand::stepBack:
      // With 1000 ticks the end is position 1001: the step goes to 999 when the run ended without
      // waits, and to 1000 otherwise.
      pause();
      // At the end, the last tick's state is the end's own picture unless the run ended in a
      // wait: then the step goes to the tick before it, so that it shows a change.
      moveTo(ended() && replay_.waitScreens().empty() ? at - 2 : at - 1);
      return;
    case ViewerCommand::stepForward:
      pause();
      moveTo(at + 1);
      return;
    case ViewerCommand::jumpBack:
      moveTo(at - second);
      return;
    case ViewerCommand::jumpForward:
      moveTo(at + second);
      return;
    case ViewerCommand::jumpBackLong:
      moveTo(at - 10 * second);
      return;
    case ViewerCommand::jumpForwardLong:
      moveTo(at + 10 * second);
      return;
    case ViewerCommand::toStart:
      moveTo(0);
      return;
    case ViewerCommand::toEnd:
      // One past the last tick, so that moveTo leaves a run that has ended at its end; from
      // elsewhere it is clamped to the last tick.
      moveTo(std::int64_t{timeline.length} + 1);
      return;
    case ViewerCommand::previousGame: {
      // The start of this game, or of the one before when already there.
      const auto game =
          timeline.gameAt(static_cast<std::uint32_t>(std::min<std::int64_t>(at, timeline.length)));
      // With games starting at ticks 1 and 400, position 650 goes to 400, and 400 goes on to 1.
      // From the first game's first tick it goes to 0.
      if (game && at > timeline.games[*game].firstTick) {
        moveTo(timeline.games[*game].firstTick);
      } else if (game && *game > 0) {
        moveTo(timeline.games[*game - 1].firstTick);
      } else {
        moveTo(0);
      }
      return;
    }
    case ViewerCommand::nextGame: {
      const auto game = timeline.gameAt(static_cast<std::uint32_t>(at));
      // Where no game is found at this position, the first game is the next one.
      const std::size_t next = game ? *game + 1 : 0;
      moveTo(next < timeline.games.size() ? std::int64_t{timeline.games[next].firstTick}
                                          : std::int64_t{timeline.length} + 1);
      return;
    }
    case ViewerCommand::slower:
      // The speed is an index into kSpeeds, slowest first, and stops at either end of the table.
      speed_ = speed_ == 0 ? 0 : speed_ - 1;
      due_ = 0;
      return;
    case ViewerCommand::faster:
      speed_ = std::min(speed_ + 1, kSpeeds.size() - 1);
      due_ = 0;
      return;
    case ViewerCommand::toggleHelp:
      help_ = !help_;
      return;
    case ViewerCommand::screenshot:
    case ViewerCommand::saveClip:
    case ViewerCommand::stopWatching:
    case ViewerCommand::playFromHere:
    case ViewerCommand::branches:
      return;  // the host's
  }
}

// Replaces the note shown before. Its time is real time: advance counts it down while paused too
// and does not scale it by the speed.
void Viewer::showNote(std::string text, double milliseconds) {
  note_ = std::move(text);
  noteLeft_ = milliseconds;
  changed_ = true;
}

// Moves the viewer on by the real time passed and returns true when it sought, played on or is
// holding a wait. Waiting seeks come first, so that time counts from where they land, and the note
// is aged before the pause check, so that it runs out while paused.
bool Viewer::advance(double milliseconds) {
  const bool sought = settle();
  if (!note_.empty()) {
    noteLeft_ -= milliseconds;
    if (noteLeft_ <= 0) {
      note_.clear();
      changed_ = true;
    }
  }
  if (!playing_) {
    return sought;
  }
  if (held_) {
    // What one wait overshoots is taken from the next: with 30 ms left and 50 ms passed at speed
    // 1, a next wait of 1000 ms has 980 left. At unlimited speed the loop skips all the waits at
    // once.
    heldLeft_ -= milliseconds * speed();
    while (held_ && (heldLeft_ <= 0 || speed() == 0)) {
      if (*held_ + 1 < replay_.waitScreens().size()) {
        ++*held_;
        heldLeft_ += heldFor(replay_.waitScreens()[*held_].wait);
      } else {
        held_.reset();  // on to the tick after the waits, a whole tick from now
        due_ = 0;
      }
    }
    changed_ = true;
    return true;
  }
  if (replay_.ended()) {
    playing_ = false;  // the run is over: it stays at its end
    changed_ = true;
    return sought;
  }
  // At unlimited speed each call plays this many ticks, whatever time has passed.
  std::uint32_t ticks = kFastestTicks;
  if (speed() != 0) {
    // Fractions carry over between calls. At pace 50 and speed 1, 30 ms earn 1.5 ticks: one is
    // played and 0.5 kept, so the next 30 ms play two.
    due_ += milliseconds * speed() * pace_ / 1000.0;
    const double whole = std::floor(due_);
    due_ -= whole;
    // Capped so that a very long gap between calls still fits the 32-bit count.
    ticks = static_cast<std::uint32_t>(std::min(whole, 1e9));
  }
  if (ticks == 0) {
    return sought;
  }
  // Waits are held only at a limited speed; otherwise the replay runs straight through them.
  if (holdWaits_ && speed() != 0) {
    playOn(ticks);
  } else {
    playOnTo(std::int64_t{replay_.tick()} + ticks);
  }
  settle();
  return true;
}

// Plays on but stops at the next game's start, so its waits can be shown. With a game starting at
// tick 400, 10 ticks from 395 go only to 399; the call after that plays to 400 and begins to hold.
// Ticks left over are dropped. The games must be in order of their first tick for the binary
// search.
void Viewer::playOn(std::uint32_t ticks) {
  const records::RunTimeline& timeline = replay_.timeline();
  const std::uint32_t from = replay_.tick();
  // The first game that starts after the tick shown: its waits come before its first tick.
  const auto next =
      std::upper_bound(timeline.games.begin(), timeline.games.end(), from,
                       [](std::uint32_t tick, const records::RunTimeline::Game& game) {
                         return tick < game.firstTick;
                       });
  // Added in 64 bits, since a sum that wrapped would look as if it fell short of the next game.
  if (next == timeline.games.end() || std::uint64_t{from} + ticks < next->firstTick) {
    playOnTo(std::int64_t{from} + ticks);
    return;
  }
  const std::uint32_t first = next->firstTick;
  if (from + 1 < first) {
    moveTo(first - 1);  // the tick before the waits is shown for a tick of its own
    return;
  }
  playOnTo(first);  // the replay plays on through the waits to it (or to the run's end)
  // The target has to be reached before the wait screens are read, as playOnTo alone leaves the
  // replay where it was.
  settle();
  due_ = 0;
  if (!replay_.waitScreens().empty()) {
    held_ = 0;
    // The replay is at the new game already; this keeps the tick and clock shown at the one before
    // until the waits are over.
    heldAfter_ = from;
    heldLeft_ = heldFor(replay_.waitScreens().front().wait);
  }
}

// Tells how long a caller can sleep before advance has something to play; nothing when paused or
// at the end, 0 at unlimited speed. At pace 50, speed 2 and half a tick earned, it is 0.5 * 1000 /
// 100 = 5 ms.
std::optional<double> Viewer::millisecondsToNextTick() const {
  if (playing_ && held_) {
    return speed() == 0 ? 0.0 : std::max(heldLeft_, 0.0) / speed();
  }
  if (!playing_ || ended()) {
    return std::nullopt;
  }
  if (speed() == 0) {
    return 0.0;
  }
  return (1 - due_) * 1000.0 / (speed() * pace_);
}

// Reading clears the flag, so one change is reported to one caller only.
bool Viewer::takeChanged() {
  const bool changed = changed_;
  changed_ = false;
  return changed;
}

std::string Viewer::statusLine() const { return statusForms().front(); }

// The same status in forms from the fullest to the barest, for viewerBandText to take the first
// that fits.
std::vector<std::string> Viewer::statusForms() const {
  const records::RunTimeline& timeline = replay_.timeline();
  // All three are five characters wide, so the rest of the line does not shift when the state
  // changes.
  const std::string state = ended() ? "END  " : playing_ ? "PLAY " : "PAUSE";
  const std::uint32_t shown = tick();
  const std::string head = state + " " + speedText(speed());
  const std::string ticks = "tick " + std::to_string(shown) + "/" + std::to_string(timeline.length);
  const std::string clock = clockText(shown, pace_);
  const std::string clocks = clock + "/" + clockText(timeline.length, pace_);
  std::string games;
  std::string game;
  std::string score;
  // Before the first tick, or where no game is found, these stay empty and join leaves them out
  // along with their gaps.
  if (const auto at = timeline.gameAt(shown); at && shown > 0) {
    games = "game " + std::to_string(*at + 1) + "/" + std::to_string(timeline.games.size());
    game = "game " + std::to_string(*at + 1);
    // While a wait's screen is held, the replay is already in the next game.
    score = "score " + std::to_string(held_ ? timeline.games[*at].score : replay_.score());
  }
  const auto join = [](std::initializer_list<std::string> parts, const char* gap) {
    std::string line;
    for (const std::string& part : parts) {
      if (!part.empty()) {
        line += (line.empty() ? "" : gap) + part;
      }
    }
    return line;
  };
  // The order matters: viewerBandText counts on index 4 being the last form that names the game,
  // so its limit has to follow when forms are added or moved.
  return {
      join({head, ticks, clocks, games, score}, "  "),
      join({head, ticks, clock, games, score}, "  "),
      join({head, clocks, games, score}, "  "),
      join({head, clock, games, score}, "  "),
      join({head, clock, game, score}, " "),
      join({head, clock, score}, " "),
      join({head, clock}, " "),
      head,
  };
}

// Chooses what fits a row of the given width. In 40 columns "F1 help" and a gap of two leave 31
// for the status; if no form up to index 4 fits in that, the status gets the whole row.
ViewerBandText viewerBandText(const Viewer& viewer, std::size_t columns) {
  const std::vector<std::string> forms = viewer.statusForms();
  const auto longestWithin = [&](std::size_t room) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < forms.size(); ++i) {
      if (forms[i].size() <= room) {
        return i;
      }
    }
    return std::nullopt;
  };
  // The note (or the help's hint) goes beside the status while the status can still name the
  // game beside it; else the hint is left out, and a note gets a row of its own.
  constexpr std::size_t kShortestBeside = 4;
  const std::string right = viewer.note().empty() ? "F1 help" : viewer.note();
  ViewerBandText text;
  // Checked first because the subtraction below is unsigned and would wrap in a very narrow band.
  if (right.size() + 2 <= columns) {
    if (const auto form = longestWithin(columns - right.size() - 2);
        form && *form <= kShortestBeside) {
      text.status = forms[*form];
      text.right = right;
      return text;
    }
  }
  if (!viewer.note().empty()) {
    text.note = fitText(viewer.note(), columns);
  }
  const auto form = longestWithin(columns);
  // When even the barest form is too wide, its end is kept after dots.
  text.status = fitText(form ? forms[*form] : forms.back(), columns);
  return text;
}

// Works out the layout first, then sizes the pixels, then draws from back to front. From top to
// bottom come the help, a note's own row, the status, the bar and the input strip, the first two
// only when needed. Everything is measured in units of the scale s.
void drawViewerBand(const Viewer& viewer, int outputWidth, ViewerBand& band) {
  const int s = outputWidth >= 960 ? 2 : 1;
  std::vector<std::string> help;
  if (viewer.helpShown()) {
    help = viewerHelpLines();
    for (std::string& line : playedWithLines(viewer.replay().demo().playedWith)) {
      help.push_back(std::move(line));
    }
  }
  // Ten units a line and six for the margins: the 15 help lines and 3 about the run take 186
  // pixels at scale 1.
  const int helpHeight = viewer.helpShown() ? static_cast<int>(help.size()) * 10 * s + 6 * s : 0;
  const ViewerBandText text =
      viewerBandText(viewer, static_cast<std::size_t>(std::max(0, outputWidth - 16 * s) / (8 * s)));
  const int noteHeight = text.note.empty() ? 0 : 10 * s;
  const int bandTop = helpHeight;
  band.width = outputWidth;
  // The 28 units hold the status text from 3 to 11 and the bar from 14 to 24, with room for the
  // marks that reach below it.
  band.height = helpHeight + noteHeight + 28 * s + inputStripHeight(s);
  // Zero is fully transparent, so the areas beside the help panel let the picture through. The
  // canvas writes straight into this buffer, so it must have its size by now.
  band.pixels.assign(static_cast<std::size_t>(band.width * band.height), 0);
  Canvas canvas(band, s);

  if (viewer.helpShown()) {
    int widest = 0;
    for (const std::string& line : help) {
      widest = std::max(widest, canvas.textWidth(line));
    }
    const int left = std::max(0, (outputWidth - widest) / 2 - 6 * s);
    canvas.fill(left, 0, left + widest + 12 * s, helpHeight, kShade);
    int y = 4 * s;
    for (const std::string& line : help) {
      canvas.text(left + 6 * s, y, line, kText);
      y += 10 * s;
    }
  }

  canvas.fill(0, bandTop, outputWidth, band.height, kShade);
  if (!text.note.empty()) {
    canvas.text(8 * s, bandTop + 3 * s, text.note, kText);
  }
  const int statusTop = bandTop + noteHeight;
  canvas.text(8 * s, statusTop + 3 * s, text.status, kText);
  if (!text.right.empty()) {
    canvas.text(outputWidth - 8 * s - canvas.textWidth(text.right), statusTop + 3 * s, text.right,
                kText);
  }

  band.barLeft = 8 * s;
  // At least one pixel wide, however narrow the output.
  band.barRight = std::max(band.barLeft + 1, outputWidth - 8 * s);
  band.barTop = statusTop + 14 * s;
  band.barBottom = statusTop + 24 * s;
  const records::RunTimeline& timeline = viewer.replay().timeline();
  // At least 1, so that an empty run does not divide by zero below.
  const double length = std::max<std::uint32_t>(timeline.length, 1);
  const int barWidth = band.barRight - band.barLeft;
  const auto xOf = [&](std::uint32_t tick) {
    // On a bar from 8 to 792 with 1000 ticks, tick 500 lies at 8 + 392 = 400.
    return band.barLeft + static_cast<int>(std::lround(tick / length * barWidth));
  };
  canvas.fill(band.barLeft, band.barTop, band.barRight, band.barBottom, kBar);
  canvas.fill(band.barLeft, band.barTop, xOf(viewer.tick()), band.barBottom, kPlayed);
  const int at = xOf(viewer.tick());
  ViewerBand::Marks& marks = band.marks;
  // The marks are worked out again only when the timeline, its size, the bar or the scale differ
  // from the last drawing; otherwise each drawing would go through all the games. Anything new
  // that the marks depend on belongs in this test.
  if (marks.timeline != &timeline || marks.games != timeline.games.size() ||
      marks.length != timeline.length || marks.barLeft != band.barLeft ||
      marks.barRight != band.barRight || marks.scale != s) {
    marks = {&timeline,
             timeline.games.size(),
             timeline.length,
             band.barLeft,
             band.barRight,
             s,
             {},
             {},
             {},
             0,
             0};
    for (std::size_t g = 0; g < timeline.games.size(); ++g) {
      const records::RunTimeline::Game& game = timeline.games[g];
      // A game begins where the tick before it ends, so one starting at tick 1 touches the bar's
      // left edge. This needs a first tick of at least 1.
      const int start = xOf(game.firstTick - 1);
      const int end = xOf(game.lastTick);
      // Many short games can share a column; comparing with the last mark is enough, as the games
      // come in order.
      if (marks.starts.empty() || marks.starts.back() != start) {
        marks.starts.push_back(start);
      }
      if (game.died && (marks.deaths.empty() || marks.deaths.back() != end)) {
        marks.deaths.push_back(end);
      }
      // The game's score, where its stretch of the bar has room for it.
      std::string score = std::to_string(game.score);
      const int width = canvas.textWidth(score);
      // Three units stay free on each side: "1200" at scale 1 is 32 pixels wide and needs a
      // stretch of more than 38.
      if (end - start > width + 6 * s) {
        ++marks.roomy;
        marks.scores.push_back({start + 3 * s, start + 3 * s + width, std::move(score)});
      }
      // Only a higher score replaces the best, so of equal ones the earliest game is named.
      if (game.score > timeline.games[marks.best].score) {
        marks.best = g;
      }
    }
  }
  // A game's start mark lies over the death mark of the game before.
  for (const int end : marks.deaths) {
    canvas.fill(end - s, band.barTop, end + s, band.barTop + 4 * s, kDeath);
  }
  for (const int start : marks.starts) {
    canvas.fill(start, band.barTop, start + s, band.barBottom, kGameStart);
  }
  for (const ViewerBand::Marks::Label& label : marks.scores) {
    if (at + s < label.left || at - s > label.right) {  // the position's marker does not cross it
      canvas.text(label.left, band.barTop + s, label.text, kScore);
    }
  }
  // Where most games are too short on the bar for their scores, the run's best is said where
  // its game lies instead, on a plain patch of the bar.
  if (timeline.games.size() > 1 && marks.roomy * 2 < timeline.games.size()) {
    // Of 10 games, 4 with room bring this label up and 5 do not.
    const records::RunTimeline::Game& best = timeline.games[marks.best];
    const std::string summary = "best " + std::to_string(best.score);
    const int width = canvas.textWidth(summary);
    // Starts at the best game but is kept inside the bar. The upper limit is raised to the lower
    // one on a bar too narrow for the label, since std::clamp requires them in order.
    const int left = std::clamp(xOf(best.firstTick - 1), band.barLeft + s,
                                std::max(band.barLeft + s, band.barRight - width - s));
    if (at + s < left - s || at - s > left + width + s) {
      canvas.fill(left - s, band.barTop, left + width + s, band.barBottom, kBar);
      canvas.text(left, band.barTop + s, summary, kScore);
    }
  }
  // Where the run's branches part: a mark across the bar's foot.
  for (const std::uint32_t tick : viewer.branches()) {
    // A branch that parts after the last tick is marked at the bar's end.
    const int x = xOf(std::min(tick, timeline.length));
    canvas.fill(x - s, band.barBottom - 3 * s, x + s, band.barBottom + 2 * s, kBranch);
  }
  // Drawn after the other marks, so the position stays visible where they meet.
  canvas.fill(at - s, band.barTop - 2 * s, at + s, band.barBottom + 2 * s, kPosition);
  drawInputStrip(viewer.replay().demo(), viewer.tick(), timeline.length, band, statusTop + 28 * s,
                 s);
}

// The reverse of the drawing's mapping from tick to column: on a bar from 8 to 792 with 1000
// ticks, x 400 gives tick 500. A click must fall on the bar, with 4 pixels to spare above and
// below. A drag counts wherever the pointer is and is clamped, so beyond the ends it gives 0 or
// the last tick.
std::optional<std::uint32_t> timelineTick(const ViewerBand& band, std::uint32_t length, int x,
                                          int y, bool dragging) {
  if (!dragging &&
      (y < band.barTop - 4 || y >= band.barBottom + 4 || x < band.barLeft || x >= band.barRight)) {
    return std::nullopt;
  }
  const int width = band.barRight - band.barLeft;
  const double fraction =
      std::clamp(static_cast<double>(x - band.barLeft) / std::max(width, 1), 0.0, 1.0);
  return static_cast<std::uint32_t>(std::lround(fraction * length));
}

}  // namespace tangleburr::hosts
