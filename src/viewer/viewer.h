#pragma once
// The viewer: a demo watched back and forth, for every host alike. It plays a records::Replay at
// a speed, pauses, steps a tick either way, jumps by seconds, to the start, the end and the games,
// and to any tick of the timeline; it reads its keys as set-1 bytes, which every host makes of its
// own keyboard; and it draws its band (the timeline, a status line, the help) as a picture of
// its own that the host lays over the presented picture, never into the game's screen.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "live_host/set_one_keys.h"
#include "records/clip.h"
#include "records/replay.h"

namespace tangleburr::hosts {

enum class ViewerCommand {
  togglePause,
  stepBack,
  stepForward,
  jumpBack,         // one second
  jumpForward,      // one second
  jumpBackLong,     // ten seconds
  jumpForwardLong,  // ten seconds
  toStart,
  toEnd,
  previousGame,
  nextGame,
  slower,
  faster,
  toggleHelp,
  screenshot,    // the host's: the game's screen as a PNG
  saveClip,      // the host's: a clip of the last ten seconds watched
  stopWatching,  // the host's: the watching ends
  playFromHere,  // the host's: the run goes on live from the tick shown, the player's keys in
  branches,      // the host's: the list of the run's branches, shown or hidden
};

// The viewer's keys, read from the set-1 bytes of a keyboard (the prefix 224, Shift and Ctrl
// followed): Space or Pause pause and play; Left and Right (or , and .) step a tick, with Shift a
// second, with Ctrl ten; Up and Down change the speed; Home and End go to the start and the end;
// Page Up and Page Down to the previous and the next game; F1 or H show the help; F12 or Print
// Screen take a screenshot; C saves a clip of the last ten seconds; P plays from here; B lists
// the run's branches; Escape stops watching. A key held down repeats.
class ViewerKeys {
 public:
  std::optional<ViewerCommand> feed(std::uint8_t byte);

 private:
  SetOneReader reader_;
  bool leftShift_ = false;
  bool rightShift_ = false;
  bool leftCtrl_ = false;
  bool rightCtrl_ = false;
};

// The ticks of the clip that saveClip makes with the tick `shown` on the screen: the ten seconds
// up to it, from its game's first tick at the earliest; nothing before the first tick.
std::optional<records::ClipRange> clipOfLastSeconds(const records::RunTimeline& timeline,
                                                    std::uint32_t shown, int pace);

// The lines of the on-screen help, for --help and the manual too.
const std::vector<std::string>& viewerHelpLines();

// How the watched run's demo says it was played (records::PlayedWith): its pace and the pace's
// changes, the input aids, where its time of day came from, each "unknown" when the demo does
// not say (a demo made before these were recorded, or by hand). Three lines of at most 38
// characters; the viewer's help shows them below its keys.
std::vector<std::string> playedWithLines(const records::PlayedWith& played);

class Viewer {
 public:
  // The speeds, as multiples of the pace; the last, 0, is as fast as possible.
  static constexpr std::array<double, 8> kSpeeds = {0.25, 0.5, 1, 2, 4, 8, 16, 0};
  static constexpr std::size_t kNormalSpeed = 2;
  // As fast as possible: this many ticks for each call of advance.
  static constexpr std::uint32_t kFastestTicks = 2000;

  // While playing at a speed other than the fastest, the screens the game showed in its waits
  // between games are held for a moment, as the player saw them: the game-over line after a
  // game's last tick for kGameOverHeld, the next game's title screen for kTitleHeld, both of the
  // run's time (so shorter at a higher speed). They are the picture only: the replay and the
  // position shown stay at the tick before the next game's first.
  static constexpr double kGameOverHeld = 1500;  // milliseconds at x1
  static constexpr double kTitleHeld = 1000;

  Viewer(records::Replay& replay, int pace);

  // Whether the waits' screens are held (above): a host that shows screen() turns it on.
  void holdWaits(bool on) { holdWaits_ = on; }
  // The screen to show: the replay's, or a wait's screen while it is held.
  const services::DisplayState& screen() const;
  // A wait's screen is held now.
  bool holding() const { return held_.has_value(); }

  // A command or a seek only says where the viewer is to go: the replay gets there in settle(),
  // so that many commands at once (a key held, the steps queued behind a long seek) make one
  // seek. tick() and ended() say where it is going from the moment of the command.
  void apply(ViewerCommand command);
  // Goes to the state after `tick` (0: right before the first tick; past the last: the last),
  // playing or paused as it was. Playing on from the last tick reaches the run's end (ended()),
  // the state in which the program ended: as a playback without seeks ends.
  void seek(std::uint32_t tick);
  // Seeks the replay to where the commands so far lead, if it is not there; true when it
  // sought. What the replay's progress throws goes on (the replay then stands where it got to,
  // and the viewer with it). Commands that come during the seek (from the progress) are
  // followed by one more seek.
  bool settle();
  // Settles, then plays on by `milliseconds` of time at the speed; true when the picture changed.
  bool advance(double milliseconds);
  // How long until the next tick is due, when playing: for the host's wait.
  std::optional<double> millisecondsToNextTick() const;

  void play();
  void pause() { playing_ = false; }
  bool playing() const { return playing_; }
  // A speed from kSpeeds (the nearest one; 0 or less: as fast as possible).
  void setSpeed(double times);
  double speed() const { return kSpeeds[speed_]; }
  bool helpShown() const { return help_; }
  // A short note in the band (a screenshot taken) for `milliseconds` of advance's time.
  void showNote(std::string text, double milliseconds);
  const std::string& note() const { return note_; }

  // Stands still at the tick shown, the replay there (a wait's screen held no longer): where a
  // run taken over goes on from. What the replay's progress throws goes on, as in settle().
  void standAtShownTick();
  // The ticks where the run's branches part from it, marked on the timeline.
  void setBranches(std::vector<std::uint32_t> ticks) {
    branches_ = std::move(ticks);
    changed_ = true;
  }
  const std::vector<std::uint32_t>& branches() const { return branches_; }

  // The tick shown (while a wait's screen is held, the one before the waits), or where the
  // commands lead before the viewer has settled.
  std::uint32_t tick() const;
  // At the run's end (once a wait's screen held on the way there is no longer).
  bool ended() const;
  const records::Replay& replay() const { return replay_; }
  // Changed since the last call: the picture (a seek or a tick), or what the band shows.
  bool takeChanged();

  // The status line: "PLAY x1  tick 1234/5000  0:20.57/1:23.33  game 2/3  score 5" (from an
  // hour on the clock reads h:mm:ss.cc), of the state the replay stands at (settled).
  std::string statusLine() const;
  // Its forms from the whole line to the shortest, each leaving out more, for narrow bands.
  std::vector<std::string> statusForms() const;

 private:
  // The position counted so that the run's end lies one past the last tick.
  std::uint32_t position() const;
  // A seek to that position, which lands on a tick.
  void moveTo(std::int64_t position);
  // Plays on to that position, which may be the run's end.
  void playOnTo(std::int64_t position);
  // Plays on by `ticks`, but no further than the next tick before which the game waited, and
  // from there into that tick with its waits' screens held (when they are).
  void playOn(std::uint32_t ticks);
  // The time a wait's screen is held, of the run's time.
  static double heldFor(records::Replay::WaitScreen::Wait wait);

  records::Replay& replay_;
  int pace_;
  std::optional<std::int64_t> target_;   // where the commands lead, until settle() goes there
  std::optional<std::int64_t> seeking_;  // where the seek under way goes
  bool playing_ = true;
  std::size_t speed_ = kNormalSpeed;
  double due_ = 0;  // ticks owed to the clock, below one
  bool help_ = false;
  bool changed_ = true;
  std::string note_;
  double noteLeft_ = 0;
  bool holdWaits_ = false;
  std::optional<std::size_t> held_;  // the wait screen held, of the replay's waitScreens()
  double heldLeft_ = 0;              // of the run's time
  std::uint32_t heldAfter_ = 0;      // the tick before the waits
  std::vector<std::uint32_t> branches_;
};

// The band's picture: 32-bit pixels 0xAARRGGBB, not premultiplied, 0 where the picture shows
// through. It spans the width of the host's output and lies along its bottom.
struct ViewerBand {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  // Where the timeline's bar lies in it: a click or a drag there seeks.
  int barLeft = 0;
  int barRight = 0;  // one past
  int barTop = 0;
  int barBottom = 0;  // one past
  // What the timeline's bar shows of the games, kept from one drawing to the next while the
  // timeline and the bar's place stay: each pixel column's game start and death at most once,
  // the scores that have room, so that a run of a million games draws as fast as one of ten.
  struct Marks {
    const records::RunTimeline* timeline = nullptr;
    std::size_t games = 0;
    std::uint32_t length = 0;
    int barLeft = 0;
    int barRight = 0;
    int scale = 0;
    std::vector<int> starts;  // the columns where games start
    std::vector<int> deaths;  // where they end in a death
    struct Label {
      int left;
      int right;
      std::string text;
    };
    std::vector<Label> scores;  // the games' scores with room for them
    std::size_t roomy = 0;      // the games with room for their score
    std::size_t best = 0;       // the game with the run's best score
  };
  Marks marks;
  // Where the input strip (input_strip.h) lies in it, and the tick of its first cell.
  struct Strip {
    int left = 0;
    int right = 0;  // one past
    int top = 0;
    int bottom = 0;  // one past
    int cellWidth = 1;
    std::uint32_t firstTick = 1;
    std::uint32_t lastTick = 0;  // the last tick with a cell
  };
  Strip strip;
};

// The band's text in `columns` characters: the status line in the longest form that fits, with
// the note (or the help's hint "F1 help") at its right where both fit, else the hint left out
// and the note on a row of its own above; nothing longer than `columns`.
struct ViewerBandText {
  std::string note;  // on its own row, when it is not beside the status
  std::string status;
  std::string right;  // the note or the hint, beside the status
};
ViewerBandText viewerBandText(const Viewer& viewer, std::size_t columns);

// Draws the band for an output `outputWidth` pixels wide: text in the game's own 8x8 font,
// twice the size from 960 pixels on.
void drawViewerBand(const Viewer& viewer, int outputWidth, ViewerBand& band);

// The tick at `x` (in the band's pixels) on its timeline; nothing off the bar's rows or ends
// (a drag that goes past the ends takes the end).
std::optional<std::uint32_t> timelineTick(const ViewerBand& band, std::uint32_t length, int x,
                                          int y, bool dragging);

}  // namespace tangleburr::hosts
