/*
 * Keeps the state of a menu that rebinds inputs, and formats that menu and the help text as lines.
 * A press either moves through the rows or, while a wait is on, becomes the new input of the
 * chosen action; the wait's start time alone tells the two cases apart. Edits go to a working
 * copy, while movement reads the bindings as they stood at construction, so a half-finished change
 * cannot alter how the menu itself is steered. The host passes its clock to press and advance, and
 * the text is built afresh from the current state on each call.
 */
#include "live_host/controls_screen.h"

#include <array>

#include "live_host/set_one_keys.h"

namespace tangleburr::hosts {
namespace {

// The actions in the screen's order: the game's first.
constexpr std::array<Action, kActions> kRows = {
    Action::up,    Action::down,     Action::left, Action::right,      Action::escape,
    Action::start, Action::pause,    Action::help, Action::fullscreen, Action::screenshot,
    Action::clip,  Action::controls, Action::quit};

constexpr Turning kTurnings[] = {Turning::absolute, Turning::twoKeys, Turning::oneSwitch};

// `text` cut to `width` characters, its last shown as "~" when cut.
std::string fitted(std::string text, std::size_t width) {
  if (text.size() > width) {
    text.resize(width - 1);
    text += '~';
  }
  return text;
}

// Text as long as the width or longer comes back whole with no space behind it, so a caller that
// needs a gap must cut the text first, as helpLines does.
std::string padded(std::string_view text, std::size_t width) {
  std::string line(text);
  if (line.size() < width) {
    line.append(width - line.size(), ' ');
  }
  return line;
}

// The 3 keeps the sum from going negative for a step of -1: from 0 it gives (0 - 1 + 3) % 3 = 2.
// The enum's value serves as an index, so kTurnings must list the turnings in the order of their
// values.
Turning nextTurning(Turning turning, int step) {
  const int at = static_cast<int>(turning);
  return kTurnings[(at + step + 3) % 3];
}

std::string inputsOr(const Bindings& bindings, Action action, KeyNaming naming,
                     std::string_view none) {
  const std::string list = inputList(bindings, action, naming);
  return list.empty() ? std::string(none) : list;
}

}  // namespace

ControlsScreen::ControlsScreen(const Bindings& bindings, Turning turning, KeyNaming naming)
    : live_(bindings), working_(bindings), turning_(turning), naming_(naming) {}

// The 3 counts the rows after the actions. press and lines place them by the same offsets from
// kRows.size(), so a row added here must be added in both.
std::size_t ControlsScreen::rows() const { return kRows.size() + 3; }

// An empty result marks a row that takes no input of its own; press relies on this to decide
// whether confirming starts a wait.
std::optional<Action> ControlsScreen::actionAt(std::size_t row) const {
  if (row < kRows.size()) {
    return kRows[row];
  }
  return std::nullopt;
}

ControlsScreen::Move ControlsScreen::moveOf(Input input) const {
  if (input.kind == Input::Kind::key) {
    const std::string_view name = kNamedKeys[input.id].name;
    // Tested before the bindings, so these keys confirm even when the player has bound them to
    // something else.
    if (name == "Enter" || name == "NumpadEnter" || name == "Space") {
      return Move::confirm;
    }
  }
  // Reads live_, not working_: a key just rebound on this screen still moves as it did when the
  // screen opened.
  const auto action = live_.actionOf(input);
  if (!action) {
    return Move::none;
  }
  switch (*action) {
    case Action::up:
      return Move::up;
    case Action::down:
      return Move::down;
    case Action::left:
      return Move::left;
    case Action::right:
      return Move::right;
    case Action::start:
      return Move::confirm;
    case Action::escape:
    case Action::controls:
      return Move::cancel;
    default:
      return Move::none;
  }
}

ControlsScreen::Outcome ControlsScreen::press(Input input, double now) {
  if (waitingSince_) {
    // Never empty here: a wait starts only on an action's row, and the row cannot change until the
    // wait has ended.
    const auto action = actionAt(row_);
    // The wait ends whatever this press brings. After a refusal the player has to confirm the row
    // again to try another input.
    waitingSince_.reset();
    if (input.kind == Input::Kind::key && kNamedKeys[input.id].name == "Escape") {
      note_ = "unchanged";  // Escape leaves the wait; --bind binds the Escape key elsewhere
      return Outcome::open;
    }
    if (const auto refusal = working_.replaceKind(*action, input, naming_)) {
      note_ = "refused: " + *refusal;
    } else {
      note_ = std::string(actionTitle(*action)) + ": " + inputName(input, naming_);
    }
    return Outcome::open;
  }
  note_.clear();
  const Move move = moveOf(input);
  const std::size_t turningRow = kRows.size();
  const std::size_t resetRow = turningRow + 1;
  const std::size_t doneRow = turningRow + 2;
  switch (move) {
    case Move::none:
      return Outcome::open;
    case Move::up:
      // rows() is added before the 1 is taken away because row_ is unsigned. With 16 rows, up from
      // row 0 gives (0 + 16 - 1) % 16 = 15, the Done row.
      row_ = (row_ + rows() - 1) % rows();
      return Outcome::open;
    case Move::down:
      row_ = (row_ + 1) % rows();
      return Outcome::open;
    case Move::left:
    case Move::right:
      if (row_ == turningRow) {
        turning_ = nextTurning(turning_, move == Move::left ? -1 : 1);
      }
      return Outcome::open;
    case Move::cancel:
      return Outcome::cancelled;
    case Move::confirm:
      break;
  }
  if (actionAt(row_)) {
    // Only the time is stored; the action's inputs stay as they are until the next press arrives.
    waitingSince_ = now;
  } else if (row_ == turningRow) {
    turning_ = nextTurning(turning_, 1);
  } else if (row_ == resetRow) {
    // Touches the screen's own copies only, so the host can still drop the reset if the player
    // cancels afterwards.
    working_.reset();
    turning_ = Turning::absolute;
    note_ = "every control as it was at first";
  } else if (row_ == doneRow) {
    return Outcome::done;
  }
  return Outcome::open;
}

void ControlsScreen::advance(double now) {
  // The comparison includes the due time itself, so a host that wakes exactly then ends the wait:
  // one begun at 1000 ends at 9000.
  if (waitingSince_ && now - *waitingSince_ >= kWaitForInput) {
    waitingSince_.reset();
    note_ = "nothing pressed: unchanged";
  }
}

// Empty when no wait is on, as time then changes nothing on the screen.
std::optional<double> ControlsScreen::nextDue() const {
  if (!waitingSince_) {
    return std::nullopt;
  }
  return *waitingSince_ + kWaitForInput;
}

std::vector<std::string> ControlsScreen::lines() const {
  std::vector<std::string> lines = {"            CONTROLS", ""};
  constexpr std::size_t kTitle = 12;
  const auto row = [&](std::size_t at, std::string_view title, const std::string& value) {
    // Both marks are two characters wide, so the columns stay aligned. Values start after 2 + 12 =
    // 14 characters, which leaves 24 of the 38 before the cut.
    const std::string mark = at == row_ ? "> " : "  ";
    lines.push_back(fitted(mark + padded(title, kTitle) + value, kWidth));
  };
  for (std::size_t at = 0; at < kRows.size(); ++at) {
    const Action action = kRows[at];
    row(at, actionTitle(action), inputsOr(working_, action, naming_, "(none)"));
  }
  row(kRows.size(), "Turning", std::string(turningName(turning_)));
  row(kRows.size() + 1, "Reset all", "");
  row(kRows.size() + 2, "Done", "");
  lines.emplace_back();
  // The prompt for an input comes before a note, and a note before the hints. Each branch adds two
  // lines, so the height stays the same as the state changes.
  if (const auto action = actionAt(row_); waitingSince_ && action) {
    lines.push_back(fitted("press the key for " + std::string(actionTitle(*action)), kWidth));
    lines.push_back("(or a controller's; Escape: unchanged)");
  } else if (!note_.empty()) {
    lines.push_back(fitted(note_, kWidth));
    lines.emplace_back();
  } else {
    lines.push_back("arrows choose \u00b7 Enter change");
    lines.push_back("Escape cancel \u00b7 Done keeps them");
  }
  return lines;
}

// Lists inputs of one kind only, the keyboard's or the controller's, and an action without an
// input of that kind shows "-".
std::vector<std::string> helpLines(const Bindings& bindings, Turning turning, KeyNaming naming,
                                   bool controller) {
  std::vector<std::string> lines = {
      controller ? "   TANGLEBURR \u2014 the controller" : "        TANGLEBURR \u2014 the controls",
      ""};
  const auto line = [&](const std::string& keys, std::string_view what) {
    constexpr std::size_t kKeys = 17;
    // The keys are cut to 16 characters and then padded to 17, so at least one space parts them
    // from the text, which has 21 characters left.
    lines.push_back(
        fitted(padded(fitted(keys, kKeys - 1), kKeys) + std::string(what), ControlsScreen::kWidth));
  };
  // The inputs of the kind shown, a controller's without their "pad:".
  const auto keys = [&](Action action) {
    std::string list;
    for (const Input input : bindings.inputs(action)) {
      if (input.onController() != controller) {
        continue;
      }
      list += list.empty() ? "" : ", ";
      const std::string name = inputName(input, naming);
      // substr throws if the name is shorter than 4 characters, so each controller input's name
      // must keep its four-character prefix.
      list += controller ? name.substr(4) : name;
    }
    return list.empty() ? std::string("-") : list;
  };
  // Shows only the directions that the turning uses: four for absolute, two for twoKeys and one
  // for oneSwitch.
  switch (turning) {
    case Turning::absolute:
      line(keys(Action::up), "up");
      line(keys(Action::down), "down");
      line(keys(Action::left), "left");
      line(keys(Action::right), "right");
      break;
    case Turning::twoKeys:
      line(keys(Action::left), "turn left");
      line(keys(Action::right), "turn right");
      break;
    case Turning::oneSwitch:
      line(keys(Action::right), "turn; held: Escape");
      break;
  }
  line(controller ? keys(Action::start) : "any key", "leave the title");
  line(keys(Action::escape), "quit, next game");
  line(keys(Action::pause), "freeze, then a key");
  if (!controller) {
    line(keys(Action::fullscreen) + ", Alt+Enter", "full screen");
    line("Ctrl+-, Ctrl+=", "slower, faster");
    line(keys(Action::screenshot), "screenshot (PNG)");
  }
  line(keys(Action::controls), "change the controls");
  line(keys(Action::help), "this help");
  lines.emplace_back();
  lines.push_back(controller ? "       press a button to go back"
                             : "         press a key to go back");
  return lines;
}

}  // namespace tangleburr::hosts
