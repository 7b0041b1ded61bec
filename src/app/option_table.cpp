// Every option of the command line, once: its name, the kind of its value and its range, where
// it does something, its lines in --help and its paragraph in the manual page, and what it sets.
// parseOptions reads the command line with this table, helpText lists it, and the manual page's
// options and the fuzzer's dictionary are made from it (tools/option_docs, checked by a test).

#include <algorithm>
#include <array>

#include "app/options.h"
#include "records/clip.h"
#include "records/demo.h"

namespace tangleburr::app {
namespace {

// The table's ranges are plain ints, as wholeNumberOption compares and returns them, so the demo
// format's limit is cast once here. It is the upper end of --stop-at, --from and --max-ticks
// alike. Their store functions cast the number back to std::uint32_t; that keeps the value,
// because by then it has been checked to lie between the row's smallest, 0 or 1, and this limit.
constexpr int kLargestTick = static_cast<int>(records::kLargestDemoTick);

// The order of the rows matters: the help lists them in this order, and when several options lack
// the one they need, the first row is the one reported. A name must stand in one row only, since a
// lookup stops at the first match, and needs must name another row here, because the check looks
// that row up without testing for a miss. For a choice, value is both the text shown in the help
// and the list of words accepted. The parser reads neither byDefault nor hosts, so changing either
// does not change what it accepts or stores.
constexpr OptionEntry kOptions[] = {
    {.name = "--record",
     .kind = OptionKind::output,
     .value = "FILE",
     .hosts = kLive | kWatching,
     .help = "play live and write the keyboard input to FILE as a\n"
             "demo; watching, the run taken over (P)",
     .manual = R"(Play live and write the run's keyboard input to
.I FILE
as a demo when the run ends, however it ends.
While a demo is watched in the window, the run taken over with P (play from here):
its whole demo, kept there instead of among the branches;
.I FILE
is left as it was when no run is taken over.
Not with
.BR \-\-headless .)",
     .store = [](Options& o, const OptionValue& v) { o.record = v.text; }},
    {.name = "--playback",
     .kind = OptionKind::demo,
     .value = "FILE",
     .hosts = kPlayback,
     .help = "replay the demo FILE instead of reading the keyboard;\n"
             "FILE may be a shared run link (an address with #run=)",
     .manual = R"(Replay the demo
.I FILE
instead of reading the keyboard.
The waits on the title screen and after game over are passed as the demo
says.
.I FILE
may also be a shared run link: a web address (or its fragment) whose
fragment begins
.BR #run= ,
which carries the whole demo; only the link's text is read, nothing is
opened and no connection is made.
An existing file is read as the file even when its name holds
.BR #run= .
In a window the demo is watched with the viewer (see
.BR "WATCHING A DEMO" ).)",
     .store = [](Options& o, const OptionValue& v) { o.playback = v.text; }},
    {.name = "--headless",
     .kind = OptionKind::flag,
     .hosts = kHeadless,
     .needs = "--playback",
     .help = "with --playback: no window, no pauses, as fast as possible",
     .manual = R"(With
.BR \-\-playback :
no window, no terminal output and no pauses; the run goes as fast as the
machine allows and the program exits when the demo is done.)",
     .store = [](Options& o, const OptionValue&) { o.headless = true; }},
    {.name = "--trace",
     .kind = OptionKind::outputOr,
     .value = "FILE",
     .hosts = kLive | kPlayback,
     .help = "write a line per game start and per tick to FILE ('-' for\n"
             "standard output)",
     .manual = R"(Write one line per game start and per completed tick to
.IR FILE ;
.B \-
is standard output.
See
.BR TRACE .)",
     .store = [](Options& o, const OptionValue& v) { o.trace = v.text; }},
    {.name = "--screenshot",
     .kind = OptionKind::output,
     .value = "FILE",
     .hosts = kLive | kPlayback,
     .help = "when the run ends, write the screen to FILE as a PNG",
     .manual = R"(When the run ends, write the screen as it stands to
.I FILE
as a PNG of 320\(mu200 indexed pixels whose values are the screen's colour
indices.)",
     .store = [](Options& o, const OptionValue& v) { o.screenshot = v.text; }},
    {.name = "--stop-at",
     .kind = OptionKind::number,
     .value = "TICK",
     .smallest = 0,  // the moment right before the first tick
     .largest = kLargestTick,
     .hosts = kPlayback,
     .needs = "--playback",
     .help = "with --playback: end the playback after that tick (0:\n"
             "right before the first)",
     .manual = R"(With
.BR \-\-playback :
end the playback after that tick, before any wait that follows it; the trace
and the screenshot show that moment.
0 is the moment right before the first tick, where a demo's
.B end 1
ends the run: the first game's playfield, after its title wait.)",
     .store = [](Options& o,
                 const OptionValue& v) { o.stopAt = static_cast<std::uint32_t>(v.number); }},
    {.name = "--clip",
     .kind = OptionKind::output,
     .value = "FILE",
     .hosts = kPlayback,
     .needs = "--playback",
     .help = "with --playback: write the run as a lossless animated\n"
             "WebP to FILE, a frame per tick at the pace",
     .manual = R"(With
.BR \-\-playback :
write the run, or the ticks
.B \-\-from
to
.BR \-\-stop\-at ,
as a lossless animated WebP, one frame per tick at the pace.)",
     .store = [](Options& o, const OptionValue& v) { o.clip = v.text; }},
    {.name = "--from",
     .kind = OptionKind::number,
     .value = "TICK",
     .smallest = 1,
     .largest = kLargestTick,
     .byDefault = "1",
     .hosts = kPlayback,
     .needs = "--clip",
     .help = "the clip's first tick (default 1; --stop-at its last)",
     .manual = R"(With
.BR \-\-clip :
the clip's first tick, 1 by default;
.B \-\-stop\-at
gives its last.)",
     .store = [](Options& o,
                 const OptionValue& v) { o.clipFrom = static_cast<std::uint32_t>(v.number); }},
    {.name = "--clip-scale",
     .kind = OptionKind::number,
     .value = "N",
     .smallest = 1,
     .largest = records::kLargestClipScale,
     .byDefault = "2",
     .hosts = kPlayback,
     .needs = "--clip",
     .help = "each pixel of the clip as an N x N square, 1 to 8\n"
             "(default 2: 640x400)",
     .manual = R"(With
.BR \-\-clip :
each pixel of the clip is an
.IR N \(mu N
square, 1 to 8, default 2.)",
     .store = [](Options& o, const OptionValue& v) { o.clipScale = v.number; }},
    {.name = "--time-of-day",
     .kind = OptionKind::seconds,
     .value = "SECONDS",
     .hosts = kLive | kPlayback | kPage,
     .help = "seed the random generator with this time of day (0 to\n"
             "86399.99) instead of the clock's",
     .manual = R"(Seed the random generator with this time of day, 0 to 86399.99 seconds, in
place of the clock's.)",
     .store = [](Options& o, const OptionValue& v) { o.timeOfDay = v.seconds; }},
    {.name = "--pace",
     .kind = OptionKind::number,
     .value = "N",
     .smallest = kSmallestPace,
     .largest = kLargestPace,
     .byDefault = "60",
     .hosts = kLive | kPlayback | kPage,
     .help = "ticks per second, 1 to 1000 (default: as last set with\n"
             "Ctrl+- and Ctrl+=, or 60)",
     .manual = R"(Ticks per second in live play and in windowed playback, 1 to 1000.
The default is the pace last set with Ctrl+\- and Ctrl+= (see
.BR CONTROLS ),
or else 60; a pace given here is for this run only.)",
     .store =
         [](Options& o, const OptionValue& v) {
           // No range check is needed here: the number was read against this row's smallest and
           // largest before store is called, and a value outside them throws first, so the pace is
           // left as it was. With --pace 0, for example, this function never runs.
           o.play.pace = v.number;
           // The number alone cannot say where it came from: --pace 60 gives the same 60 that the
           // manual names as the last default. This flag marks a pace that was asked for on the
           // command line, so that a remembered pace can be told apart from it. The two fields
           // belong together; code that sets a pace on the player's behalf in this way has to set
           // both.
           o.play.paceGiven = true;
         }},
    {.name = "--scale",
     .kind = OptionKind::number,
     .value = "N",
     .smallest = 1,
     .largest = kLargestScale,
     .hosts = kInWindow,
     .help = "window size N x 320x240, 1 to 16 (default: the size it\n"
             "had last time, or fit the screen)",
     .manual = R"(Make the window
.I N
times 320\(mu240 pixels, 1 to 16: the screen is shown at the 4:3 shape of
a monitor of its time.
A scale too large for the usable part of the screen is lowered to the largest
that fits, with one line on standard error saying so.
By default the window has the size it had at the end of the last run, or
else the largest that fits, with its frame, in the usable part of the screen
(the screen less the panels); it may not grow past that room either.)",
     .store = [](Options& o, const OptionValue& v) { o.play.scale = v.number; }},
    {.name = "--scaling",
     .kind = OptionKind::choice,
     .value = "fit|integer|square",
     .byDefault = "fit",
     .hosts = kInWindow,
     .help = "how the picture fills the window: the largest 4:3 (fit),\n"
             "whole steps only, sharp and near 4:3 (integer: 5 x 6 per\n"
             "pixel is exact 4:3), or square pixels at 8:5 (square);\n"
             "default: as last time, or fit",
     .manual = R"(How the picture fills the window, in full screen too.
.B fit
(the default) shows it as large as it goes at the 4:3 shape of a monitor of
its time.
.B integer
uses whole steps only, each pixel the same whole number of the window's
pixels across and down, so that no pixel is blended with its neighbour: of the
steps whose shape is within an eighth of 4:3 the largest, so 5 across and 6
down, exact 4:3, where the window has room for 1600\(mu1200.
.B square
shows square pixels, the picture at 8:5.
The rest of the window is black.
The choice is remembered for the next run.)",
     .store = [](Options& o,
                 const OptionValue& v) { o.play.scaling = hosts::scalingNamed(v.text); }},
    {.name = "--fullscreen",
     .kind = OptionKind::flag,
     .hosts = kInWindow,
     .help = "start in full screen (default: as last time)",
     .manual = R"(Start in full screen.
By default the window starts in full screen when the last run ended in it,
unless
.B \-\-scale
is given.)",
     .store = [](Options& o, const OptionValue&) { o.play.fullscreen = true; }},
    {.name = "--catch-taps",
     .kind = OptionKind::flag,
     .hosts = kLive,
     .help = "keep each key in the game's view for at least one tick,\n"
             "so that quick taps and two turns in one tick count (by\n"
             "default they are lost, as on the PC)",
     .manual = R"(Keep each key code in the game's view for at least one tick before the next
replaces it.
Without it, as on the PC, a key pressed and released between two ticks, or the
first of two turns inside one tick, is not seen; at a slow
.B \-\-pace
most taps are lost.
A demo recorded either way replays exactly either way.)",
     .store = [](Options& o, const OptionValue&) { o.play.catchTaps = true; }},
    {.name = "--no-focus-pause",
     .kind = OptionKind::flag,
     .hosts = kLive,
     .help = "keep playing when the window loses the focus or is\n"
             "minimised",
     .manual = R"(Keep playing when the window loses the keyboard focus or is minimised.)",
     .store = [](Options& o, const OptionValue&) { o.play.focusPause = false; }},
    {.name = "--calm",
     .kind = OptionKind::flag,
     .hosts = kInWindow,
     .help = "calm colours: the picture shown keeps each lit pixel's\n"
             "colour while it stays lit, so the snake does not\n"
             "flicker (the game, its trace and screenshot are unchanged;\n"
             "'calm yes' in the settings file does the same)",
     .manual = R"(Calm colours: the picture shown keeps each lit pixel's colour while it stays
lit, so that the snake does not flicker.
The game's screen, its trace, screenshots and clips are unchanged.
The line
.B calm yes
in the settings file (see
.BR FILES )
does the same.)",
     .store = [](Options& o, const OptionValue&) { o.play.calm = true; }},
    {.name = "--race",
     .kind = OptionKind::demo,
     .value = "DEMO",
     .hosts = kLive,
     .help = "play live against DEMO (a file or a run link): its time\n"
             "of day, its snake drawn over the picture as a ghost,\n"
             "with splits at each food and at the end",
     .manual = R"(Play live against the run of the demo
.I DEMO
(a file, such as a best score's demo, or a shared run link): the live run takes
the raced run's time of day, so that its first food and obstacles lie where the
raced run's did, and the raced run is replayed beside it, a tick for each tick
played, game for game.
Its snake is drawn over the picture as a faint outline (a ghost), and the
picture says at each food how many ticks later (+) or sooner (\-) the live game
got there than the raced one, and at the game's end both scores and the
difference in ticks.
The ghost is only on the picture shown: the game's screen, the trace, the
screenshot and the recorded demo are those of the live run.
Cannot be combined with
.B \-\-playback
or
.BR \-\-time\-of\-day .)",
     .store = [](Options& o, const OptionValue& v) { o.race = v.text; }},
    {.name = "--board",
     .kind = OptionKind::text,
     .value = "URL",
     .hosts = kLive,
     .help = "the score board (tangleburr-board) that F5 on the game-over\n"
             "screen sends the run to; remembered for the next runs",
     .manual = R"(The score board, a
.B tangleburr\-board
at
.I URL
.RB ( http:// " or " https:// ,
a host, a port and a path), that
.B F5
on the game-over screen sends the run so far to.
The board replays the run and answers with its verdict, which is shown over the
picture and on standard error; a run that could not be sent, or that the board
refused, stays in the best scores as before, and the reason is shown.
No board is ever contacted unless one is given here or remembered.
The address is remembered in the settings file (see
.BR FILES );
.B \-\-board ''
forgets it.)",
     .store = [](Options& o, const OptionValue& v) { o.board = v.text; }},
    {.name = "--player",
     .kind = OptionKind::text,
     .value = "NAME",
     .hosts = kLive,
     .help = "the name that F5 sends runs to the score board under;\n"
             "remembered for the next runs",
     .manual = R"(The name that
.B F5
sends runs to the score board
.RB ( \-\-board )
under: plain text of at most 32 bytes, without control characters or blanks at
its ends (the board refuses others, saying why).
Without it the board shows the run as anonymous.
Remembered in the settings file;
.B \-\-player ''
forgets it.)",
     .store = [](Options& o, const OptionValue& v) { o.player = v.text; }},
    {.name = "--bind",
     .kind = OptionKind::text,
     .value = "ACTION=KEY[,KEY]...",
     .hosts = kInWindow,
     .repeatable = true,
     .help = "for this run, do ACTION (up, down, left, right, escape,\n"
             "start, pause, help, fullscreen, screenshot, clip, quit,\n"
             "controls) by these keys ('W', 'Keypad 8', 'Left') or\n"
             "controller inputs ('pad:a', 'pad:dpup', 'pad:leftx-')\n"
             "in place of its own; repeatable",
     .manual = R"(For this run, do
.I ACTION
by the keys and controller inputs named, in place of those it had; the settings
file keeps the player's own (see
.BR FILES ).
.I ACTION
is one of
.BR up ,
.BR down ,
.BR left ,
.BR right ,
.BR escape ,
.B start
(a controller's "any key" on the title screen),
.BR pause ,
.BR help ,
.BR fullscreen ,
.BR screenshot ,
.B clip
(while watching),
.B quit
and
.B controls
(the Controls screen).
A key is named by its position, as SDL names scan codes
.RB ( W ,
.BR "Keypad 8" ,
.BR Left ,
.BR Return ),
or by its KeyboardEvent.code
.RB ( KeyW );
a controller's input as
.BR pad:a ,
.BR pad:dpup ,
.B pad:leftx\-
or
.BR pad:lefttrigger .
The bound input's bytes then reach the game as the action's, and the keys the
action had send nothing.
A binding that leaves an action without an input (but quit) or gives one input
to two actions is refused; a swap is given whole, as
.BR "\-\-bind up=Down \-\-bind down=Up" .)",
     .store = [](Options& o, const OptionValue& v) { o.play.bindings.push_back(v.text); }},
    {.name = "--turning",
     .kind = OptionKind::choice,
     .value = "absolute|two-keys|one-switch",
     .byDefault = "absolute",
     .hosts = kLive,
     .help = "arrows as the game reads them (absolute); left and right\n"
             "turn the snake a quarter to its left or right (two-keys);\n"
             "or each press of right turns it clockwise, held for a\n"
             "second it is Escape (one-switch); default: as last time",
     .manual = R"(How the snake is steered.
.B absolute
(the default): the arrows as the game reads them.
.BR two\-keys :
the inputs of
.B left
and
.B right
turn the snake a quarter to its left or right of its heading.
.BR one\-switch :
each press of
.BR right 's
inputs turns it a quarter clockwise; held for a second, it is Escape (which
ends a game in play and starts the next after it), as is
.BR escape 's
own input, a second switch.
The game gets the arrow that the turn comes to, from the heading that the last
tick left, so a demo recorded so plays in any program.
The choice is remembered for the next run.)",
     .store = [](Options& o, const OptionValue& v) { o.play.turning = v.text; }},
    {.name = "--verify",
     .kind = OptionKind::demo,
     .value = "DEMO",
     .hosts = kHeadless,
     .help = "replay DEMO (a file or a run link) headless and print its\n"
             "verdict as one JSON object",
     .manual = R"(Replay the demo
.I DEMO
(a file or a shared run link) headless, with no window and no outputs, and
print its verdict on standard output as one JSON object on one line: each
game's score and ticks, the best score, the run's ticks, the CRC-32 of the
last screen and of the whole trace, the time of day, how the demo says the
run was played (pace, aids, where the time of day came from, each
.B """unknown"""
when the demo does not say), the program's build and the rules' version.
A demo that breaks the format, or a replay past
.B \-\-max\-ticks
or
.BR \-\-max\-seconds ,
ends with status 2 and its message.)",
     .store = [](Options& o, const OptionValue& v) { o.verify = v.text; }},
    {.name = "--max-ticks",
     .kind = OptionKind::number,
     .value = "N",
     .smallest = 1,
     .largest = kLargestTick,
     .byDefault = "10000000",
     .hosts = kHeadless,
     .needs = "--verify",
     .help = "with --verify: the most ticks the replay may play\n"
             "(default 10000000)",
     .manual = R"(With
.BR \-\-verify :
the most ticks that the replay may play, 10000000 (about 46 hours at pace 60)
by default.)",
     .store = [](Options& o,
                 const OptionValue& v) { o.maxTicks = static_cast<std::uint32_t>(v.number); }},
    {.name = "--max-seconds",
     .kind = OptionKind::number,
     .value = "N",
     .smallest = 1,
     .largest = 86400,
     .byDefault = "30",
     .hosts = kHeadless,
     .needs = "--verify",
     .help = "with --verify: the longest the replay may take (default 30)",
     .manual = R"(With
.BR \-\-verify :
the longest that the replay may take, in seconds, 30 by default.)",
     .store = [](Options& o, const OptionValue& v) { o.maxSeconds = v.number; }},
    {.name = "--check-verdict",
     .kind = OptionKind::text,
     .value = "FILE",
     .hosts = kHeadless,
     .needs = "--board-key",
     .help = "check the signature of a score board's verdict in FILE",
     .manual = R"(Check, offline, that the signed verdict in
.I FILE
(a score board's answer, or its verdict alone) was signed by the board whose
public key
.B \-\-board\-key
gives; status 0 and a line when it was, 1 when it was not.)",
     .store = [](Options& o, const OptionValue& v) { o.checkVerdict = v.text; }},
    {.name = "--board-key",
     .kind = OptionKind::text,
     .value = "KEY",
     .hosts = kHeadless,
     .needs = "--check-verdict",
     .help = "with --check-verdict: the board's public key (64 hex digits,\n"
             "or a file that holds them)",
     .manual = R"(With
.BR \-\-check\-verdict :
the board's public key, as its
.B /api/key
gives it: 64 hexadecimal digits, or the name of a file that holds them.)",
     .store = [](Options& o, const OptionValue& v) { o.boardKey = v.text; }},
    {.name = "--help",
     .shortName = "-h",
     .kind = OptionKind::flag,
     .repeatable = true,  // -h -h asks for the help all the same
     .help = "show this help and exit",
     .manual = R"(Print a summary of the options and exit.)",
     .store = [](Options& o, const OptionValue&) { o.help = true; }},
    {.name = "--version",
     .kind = OptionKind::flag,
     .help = "show the version and exit",
     .manual = R"(Print the version and exit.)",
     .store = [](Options& o, const OptionValue&) { o.version = true; }},
};

// The same entries without their texts (help, manual): what reading and checking a value
// needs. A host that reads only a few values (the page) finds them here, so that every option's
// help and manual paragraph stay out of what it links.
constexpr auto kRules = [] {
  // The size is taken from the table itself, so a row added to or removed from kOptions is
  // followed here with no second count to keep in step. The empty braces give every element a
  // defined value before the copy overwrites it.
  std::array<OptionEntry, std::size(kOptions)> rules{};
  // Whole rows are copied first and two fields blanked afterwards, rather than the wanted fields
  // being picked one by one. A field added to OptionEntry later is thus carried over by itself,
  // and the two tables cannot drift apart in a range, a kind or a store function. The order of the
  // rows stays the same too.
  std::copy(std::begin(kOptions), std::end(kOptions), rules.begin());
  // The loop variable must be a reference: a copy of each row would be blanked and thrown away,
  // and the texts would stay in the array. Only the array being built is changed; kOptions is
  // constant and keeps its texts for the help and the manual page.
  for (OptionEntry& entry : rules) {
    // From here on the row has no help, so an entry that came from this array must not be used to
    // print any. Code that needs the text has to take the entry from optionTable or findOption,
    // which hand out the full rows.
    entry.help = {};
    // The names, the kind, the range and the value text have to stay, unlike these two. Reading a
    // value needs the name for its error messages, the kind to choose the check, smallest and
    // largest for a number, and value for the words of a choice. Blanking value as well, for
    // instance, would make --scaling refuse fit, because no word would be left to compare it with.
    entry.manual = {};
  }
  // The lambda is called where it is defined and its result is constexpr, so the copying and
  // blanking happen while compiling and nothing is left to do at start-up. No other static object
  // can therefore see the array half built. It also lasts as long as the program, which lets
  // optionRules return a reference into it.
  return rules;
}();

// A template because the two tables have different types: kOptions is a built-in array and kRules
// a std::array. The entries must come in by reference, since the result points into them; a
// std::array passed by value would be gone when the function returns, and the pointer with it. For
// the same reason a temporary must not be passed in. The result is null when no entry has the
// name.
template <typename Entries>
const OptionEntry* findIn(const Entries& entries, std::string_view name) {
  // The rows are tried one after another from the top, which is quick enough for a table of this
  // size and asks for no sorting, so the order of the rows is free to serve the help. The pointer
  // declaration holds only for containers whose iterators are plain pointers, as a built-in
  // array's are; another kind of container would need plain auto here and an address taken at the
  // return.
  const auto* found = std::find_if(std::begin(entries), std::end(entries), [&](const auto& entry) {
    // Names are compared whole, so --rec is not taken for --record, and a value joined by '=' must
    // have been cut off already. The test for an empty short name is needed because only --help
    // has one. Without it an empty argument would equal the empty short name of the first row and
    // pass as --record. With it, the empty name matches no row, the search ends in null, and
    // parseOptions reports an unexpected argument.
    return entry.name == name || (!entry.shortName.empty() && entry.shortName == name);
  });
  // The end of the array is not an entry, though as a pointer it would look like one. Turning it
  // into null gives callers one plain test for a miss; parseOptions relies on it to tell an
  // unknown option from a known one before it reads any field.
  return found == std::end(entries) ? nullptr : found;
}

}  // namespace

// A view of the full rows, texts included, in the order of the table. It copies no row, and since
// the table lasts as long as the program, the span and pointers to its rows may be kept for any
// time. Its length comes from the array, so loops over it need no change when an option is added.
std::span<const OptionEntry> optionTable() { return kOptions; }

// Takes the long name or the short one and gives the same row for both: -h leads to the row whose
// name is --help, which is how parseOptions turns a short name into the long one. The name may be
// anything a user typed, so a null result is an ordinary outcome that the caller has to test for.
const OptionEntry* findOption(std::string_view name) { return findIn(kOptions, name); }

// The name must be one that stands in the table, because the result of the search is used without
// a test for null. It is therefore for names written in the code, as timeOfDayOption and
// paceOption pass "--time-of-day" and "--pace"; a name typed by a user belongs in findOption. The
// row has its kind, range, value and store function as in the full table, so a value read by it is
// accepted or refused exactly as on the command line, but its help and manual are empty.
const OptionEntry& optionRules(std::string_view name) { return *findIn(kRules, name); }

}  // namespace tangleburr::app
