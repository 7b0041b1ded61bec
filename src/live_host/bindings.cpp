/*
 * Keeps which keys and controller inputs stand for which game action, and turns names and texts
 * into such bindings and back. Texts such as "up=KeyW" go through parseBinding() into assignments,
 * which applyBindings() gathers and hands to Bindings::assign() in one go. A change is made on a
 * copy and kept once check() finds no fault in it, so a refused change leaves the bindings as they
 * were; a refusal is returned as a message, and no value means success. On the way to the game, an
 * action's event becomes the bytes of that action's own key, whatever input brought it about.
 */
#include "live_host/bindings.h"

#include <algorithm>
#include <iterator>

#include "live_host/set_one_keys.h"

namespace tangleburr::hosts {
namespace {

// One row for an action: its name in binding texts, its title, and the key whose bytes it sends.
// That key is apart from the inputs bound to the action: Start sends Space, yet its default inputs
// are four controller buttons.
struct ActionEntry {
  Action action;
  std::string_view name;
  std::string_view title;
  std::string_view key;  // its own key's name in kNamedKeys, or none
};

// Read by index with the action's numeric value, so the rows must stand in the order of the Action
// values. A row out of place would give one action the name, title and key of another.
constexpr ActionEntry kActionTable[kActions] = {
    {Action::up, "up", "Up", "ArrowUp"},
    {Action::down, "down", "Down", "ArrowDown"},
    {Action::left, "left", "Left", "ArrowLeft"},
    {Action::right, "right", "Right", "ArrowRight"},
    {Action::escape, "escape", "Escape", "Escape"},
    {Action::start, "start", "Start", "Space"},
    {Action::pause, "pause", "Pause", "Pause"},
    {Action::help, "help", "Help", "F1"},
    {Action::fullscreen, "fullscreen", "Full screen", "F11"},
    {Action::screenshot, "screenshot", "Screenshot", "F12"},
    {Action::clip, "clip", "Clip", "KeyC"},
    {Action::quit, "quit", "Quit", ""},
    {Action::controls, "controls", "Controls", ""},
};

// The order in which actionOf() and check() go through the actions, and so which of several faults
// check() reports first.
constexpr Action kAllActions[kActions] = {
    Action::up,    Action::down,  Action::left,    Action::right,      Action::escape,
    Action::start, Action::pause, Action::help,    Action::fullscreen, Action::screenshot,
    Action::clip,  Action::quit,  Action::controls};

// The keys as SDL names their scancodes, where SDL has a name for them; the others go by
// KeyboardEvent.code in the window too. The first name of a key is the one it is shown by.
struct KeyName {
  // Must be a name that kNamedKeys has, since inputNamed() looks its index up by it.
  std::string_view code;
  std::string_view window;
};

// Searched from the top both ways. A code with two rows, like Backslash, is shown by the first,
// while either window name is accepted for it. A key without a row is shown by its code.
constexpr KeyName kWindowNames[] = {
    {"Escape", "Escape"},
    {"Digit1", "1"},
    {"Digit2", "2"},
    {"Digit3", "3"},
    {"Digit4", "4"},
    {"Digit5", "5"},
    {"Digit6", "6"},
    {"Digit7", "7"},
    {"Digit8", "8"},
    {"Digit9", "9"},
    {"Digit0", "0"},
    {"Minus", "-"},
    {"Equal", "="},
    {"Backspace", "Backspace"},
    {"Tab", "Tab"},
    {"KeyQ", "Q"},
    {"KeyW", "W"},
    {"KeyE", "E"},
    {"KeyR", "R"},
    {"KeyT", "T"},
    {"KeyY", "Y"},
    {"KeyU", "U"},
    {"KeyI", "I"},
    {"KeyO", "O"},
    {"KeyP", "P"},
    {"BracketLeft", "["},
    {"BracketRight", "]"},
    {"Enter", "Return"},
    {"ControlLeft", "Left Ctrl"},
    {"KeyA", "A"},
    {"KeyS", "S"},
    {"KeyD", "D"},
    {"KeyF", "F"},
    {"KeyG", "G"},
    {"KeyH", "H"},
    {"KeyJ", "J"},
    {"KeyK", "K"},
    {"KeyL", "L"},
    {"Semicolon", ";"},
    {"Quote", "'"},
    {"Backquote", "`"},
    {"ShiftLeft", "Left Shift"},
    {"Backslash", "\\"},
    {"Backslash", "#"},  // the ISO keyboard's key in the same place
    {"KeyZ", "Z"},
    {"KeyX", "X"},
    {"KeyC", "C"},
    {"KeyV", "V"},
    {"KeyB", "B"},
    {"KeyN", "N"},
    {"KeyM", "M"},
    {"Comma", ","},
    {"Period", "."},
    {"Slash", "/"},
    {"ShiftRight", "Right Shift"},
    {"AltLeft", "Left Alt"},
    {"Space", "Space"},
    {"CapsLock", "CapsLock"},
    {"F1", "F1"},
    {"F2", "F2"},
    {"F3", "F3"},
    {"F4", "F4"},
    {"F5", "F5"},
    {"F6", "F6"},
    {"F7", "F7"},
    {"F8", "F8"},
    {"F9", "F9"},
    {"F10", "F10"},
    {"F11", "F11"},
    {"F12", "F12"},
    {"NumLock", "Numlock"},
    {"ScrollLock", "ScrollLock"},
    {"NumpadMultiply", "Keypad *"},
    {"Numpad7", "Keypad 7"},
    {"Numpad8", "Keypad 8"},
    {"Numpad9", "Keypad 9"},
    {"NumpadSubtract", "Keypad -"},
    {"Numpad4", "Keypad 4"},
    {"Numpad5", "Keypad 5"},
    {"Numpad6", "Keypad 6"},
    {"NumpadAdd", "Keypad +"},
    {"Numpad1", "Keypad 1"},
    {"Numpad2", "Keypad 2"},
    {"Numpad3", "Keypad 3"},
    {"Numpad0", "Keypad 0"},
    {"NumpadDecimal", "Keypad ."},
    {"NumpadEnter", "Keypad Enter"},
    {"NumpadDivide", "Keypad /"},
    {"Insert", "Insert"},
    {"Delete", "Delete"},
    {"Home", "Home"},
    {"End", "End"},
    {"PageUp", "PageUp"},
    {"PageDown", "PageDown"},
    {"ArrowUp", "Up"},
    {"ArrowLeft", "Left"},
    {"ArrowRight", "Right"},
    {"ArrowDown", "Down"},
    {"ControlRight", "Right Ctrl"},
    {"AltRight", "Right Alt"},
    {"MetaLeft", "Left GUI"},
    {"MetaRight", "Right GUI"},
    {"ContextMenu", "Application"},
    {"PrintScreen", "PrintScreen"},
    {"Pause", "Pause"},
    {"NumpadComma", "Keypad ,"},
    {"Power", "Power"},
    {"Sleep", "Sleep"},
    {"MediaTrackNext", "AudioNext"},
    {"MediaTrackPrevious", "AudioPrev"},
    {"MediaStop", "AudioStop"},
    {"MediaPlayPause", "AudioPlay"},
    {"AudioVolumeMute", "AudioMute"},
    {"AudioVolumeUp", "VolumeUp"},
    {"AudioVolumeDown", "VolumeDown"},
    {"LaunchApp2", "Calculator"},
    {"LaunchMail", "Mail"},
    {"BrowserHome", "AC Home"},
    {"BrowserSearch", "AC Search"},
};

// The position of a name is the value of its ControllerButton: inputName() indexes with it and
// inputNamed() casts the position back. The order must follow that enum.
constexpr std::string_view kButtonNames[kControllerButtons] = {"a",
                                                               "b",
                                                               "x",
                                                               "y",
                                                               "back",
                                                               "guide",
                                                               "start",
                                                               "leftstick",
                                                               "rightstick",
                                                               "leftshoulder",
                                                               "rightshoulder",
                                                               "dpup",
                                                               "dpdown",
                                                               "dpleft",
                                                               "dpright",
                                                               "misc1",
                                                               "paddle1",
                                                               "paddle2",
                                                               "paddle3",
                                                               "paddle4",
                                                               "touchpad"};
// The same holds here for ControllerAxis. The triggers must also come after the sticks, because
// the code takes every axis from leftTrigger on as a trigger, which has no direction in its name.
constexpr std::string_view kAxisNames[kControllerAxes] = {"leftx",  "lefty",       "rightx",
                                                          "righty", "lefttrigger", "righttrigger"};
constexpr std::string_view kPadPrefix = "pad:";

// Changes the ASCII letters alone and needs no locale; the bytes of a UTF-8 character pass through
// as they are.
char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// (The page's C++ library has no std::ranges algorithms.)
bool sameWord(std::string_view a, std::string_view b) {
  // With both ends given, words of different length are unequal, so "F1" does not match the start
  // of "F11".
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return lowerCase(x) == lowerCase(y); });
}

bool holds(const std::vector<Input>& list, Input input) {
  return std::find(list.begin(), list.end(), input) != list.end();
}

// Takes spaces and tabs off both ends, so " up " gives "up"; a text of nothing else gives an empty
// view. The result points into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// What a message shows of a word that is not a name: at most 40 printable characters.
std::string shown(std::string_view word) {
  std::string text(word.substr(0, 40));
  for (char& c : text) {
    if (c < ' ' || c > '~') {
      c = '?';
    }
  }
  return text;
}

Input key(std::string_view code) { return Input::key(namedKeyIndex(code)); }

// Builds the inputs that every Bindings starts from. Quit is not set here and so starts with an
// empty list. No input may appear twice: check() looks at all the actions at once, so a doubled
// default would get unrelated changes refused too.
std::array<std::vector<Input>, kActions> defaultInputs() {
  using B = ControllerButton;
  using A = ControllerAxis;
  std::array<std::vector<Input>, kActions> inputs;
  const auto set = [&](Action action, std::vector<Input> list) {
    inputs[static_cast<std::size_t>(action)] = std::move(list);
  };
  set(Action::up,
      {key("ArrowUp"), key("Numpad8"), Input::button(B::dpadUp), Input::axis(A::leftY, true)});
  set(Action::down,
      {key("ArrowDown"), key("Numpad2"), Input::button(B::dpadDown), Input::axis(A::leftY, false)});
  set(Action::left,
      {key("ArrowLeft"), key("Numpad4"), Input::button(B::dpadLeft), Input::axis(A::leftX, true)});
  set(Action::right, {key("ArrowRight"), key("Numpad6"), Input::button(B::dpadRight),
                      Input::axis(A::leftX, false)});
  set(Action::escape, {key("Escape"), Input::button(B::back)});
  set(Action::start,
      {Input::button(B::a), Input::button(B::b), Input::button(B::x), Input::button(B::y)});
  set(Action::pause, {key("Pause"), Input::button(B::start)});
  set(Action::help, {key("F1"), Input::button(B::leftShoulder)});
  set(Action::fullscreen, {key("F11")});
  set(Action::screenshot, {key("F12"), key("PrintScreen")});
  set(Action::clip, {key("KeyC")});
  set(Action::controls, {key("F2"), Input::button(B::rightShoulder)});
  return inputs;
}

// Built at the first call and shared from then on: the constructor copies it, while routeOfKey()
// and isDefault() compare against it.
const std::array<std::vector<Input>, kActions>& defaults() {
  static const auto inputs = defaultInputs();
  return inputs;
}

}  // namespace

std::span<const Action> allActions() { return kAllActions; }

std::string_view actionName(Action action) {
  return kActionTable[static_cast<std::size_t>(action)].name;
}

// The name must match exactly, capitals included: "up" is found, "Up" is not. Key names in the
// window's naming are more lenient, see inputNamed().
std::optional<Action> actionNamed(std::string_view name) {
  for (const ActionEntry& entry : kActionTable) {
    if (entry.name == name) {
      return entry.action;
    }
  }
  return std::nullopt;
}

std::string_view actionTitle(Action action) {
  return kActionTable[static_cast<std::size_t>(action)].title;
}

// Gives the key's index in kNamedKeys, not its code. Quit and Controls have no key of their own
// and give nothing.
std::optional<std::size_t> actionKey(Action action) {
  const std::string_view name = kActionTable[static_cast<std::size_t>(action)].key;
  if (name.empty()) {
    return std::nullopt;
  }
  return namedKeyIndex(name);
}

// Names an input so that inputNamed() can read it back in the same naming. The Enter key is
// "Return" in the window and "Enter" on the page; the left stick pushed up is "pad:lefty-" in
// both.
std::string inputName(Input input, KeyNaming naming) {
  switch (input.kind) {
    case Input::Kind::key: {
      const std::string_view code = kNamedKeys[input.id].name;
      if (naming == KeyNaming::window) {
        for (const KeyName& name : kWindowNames) {
          if (name.code == code) {
            return std::string(name.window);
          }
        }
      }
      return std::string(code);
    }
    case Input::Kind::button:
      return std::string(kPadPrefix) + std::string(kButtonNames[input.id]);
    case Input::Kind::axis: {
      // A trigger goes without a sign, as "pad:lefttrigger"; a stick axis needs one, as its two
      // directions are separate inputs.
      const bool trigger = input.id >= static_cast<std::uint8_t>(ControllerAxis::leftTrigger);
      return std::string(kPadPrefix) + std::string(kAxisNames[input.id]) +
             (trigger          ? ""
              : input.negative ? "-"
                               : "+");
    }
  }
  return {};
}

// Finds the input that a name stands for, or nothing. A name that begins with "pad:" is looked for
// among the controller's inputs and never tried as a key. In the window's naming the window names
// come first, in any case, and then the codes: "return" and "Enter" both give the Enter key there,
// but "enter" gives nothing.
std::optional<Input> inputNamed(std::string_view name, KeyNaming naming) {
  if (name.size() > kPadPrefix.size() && sameWord(name.substr(0, kPadPrefix.size()), kPadPrefix)) {
    const std::string_view rest = name.substr(kPadPrefix.size());
    for (std::size_t i = 0; i < kControllerButtons; ++i) {
      if (sameWord(rest, kButtonNames[i])) {
        return Input::button(static_cast<ControllerButton>(i));
      }
    }
    for (std::size_t i = 0; i < kControllerAxes; ++i) {
      const bool trigger = i >= static_cast<std::size_t>(ControllerAxis::leftTrigger);
      const std::string_view axis = kAxisNames[i];
      if (trigger && sameWord(rest, axis)) {
        return Input::axis(static_cast<ControllerAxis>(i), false);
      }
      // The length is compared first, so that there is a last character to look at. "pad:LeftY-"
      // leaves "LeftY-", six characters against the five of "lefty", and gives the negative
      // direction; "pad:lefty" without a sign is no input.
      if (!trigger && rest.size() == axis.size() + 1 &&
          sameWord(rest.substr(0, axis.size()), axis) &&
          (rest.back() == '-' || rest.back() == '+')) {
        return Input::axis(static_cast<ControllerAxis>(i), rest.back() == '-');
      }
    }
    return std::nullopt;
  }
  if (naming == KeyNaming::window) {
    for (const KeyName& key : kWindowNames) {
      if (sameWord(name, key.window)) {
        return Input::key(namedKeyIndex(key.code));
      }
    }
  }
  // KeyboardEvent.code, as the page names keys, in both namings; exactly as written there.
  for (std::size_t i = 0; i < std::size(kNamedKeys); ++i) {
    if (kNamedKeys[i].name == name) {
      return Input::key(i);
    }
  }
  return std::nullopt;
}

// Takes the key from kActionTable and not from the bindings: with Up moved to another key, the
// game still gets the bytes of ArrowUp. An action without a key of its own gives no bytes, so the
// caller has to act on it in another way.
std::vector<std::uint8_t> actionEventBytes(const ActionEvent& event) {
  const auto key = actionKey(event.action);
  if (!key) {
    return {};
  }
  // A release is looked at first, so `repeat` counts for nothing once the input is up.
  const KeyMotion motion = !event.down    ? KeyMotion::release
                           : event.repeat ? KeyMotion::repeat
                                          : KeyMotion::press;
  return keyEventBytes(kNamedKeys[*key].key, motion, false);
}

// Joins the bytes in the order of the events, so that a press stays ahead of its release.
std::vector<std::uint8_t> actionBytes(std::span<const ActionEvent> events) {
  std::vector<std::uint8_t> bytes;
  for (const ActionEvent& event : events) {
    const auto more = actionEventBytes(event);
    bytes.insert(bytes.end(), more.begin(), more.end());
  }
  return bytes;
}

Bindings::Bindings() : inputs_(defaults()) {}

// The first action that holds the input wins. In bindings that check() has passed there is at most
// one, so the order does not matter.
std::optional<Action> Bindings::actionOf(Input input) const {
  for (const Action action : kAllActions) {
    if (holds(inputs(action), input)) {
      return action;
    }
  }
  return std::nullopt;
}

// Sorts a key into one of three cases. With Up bound to KeyW alone, KeyW is routed to Up, and
// ArrowUp, a default that nobody holds now, is silent instead of still moving up. A key that is
// neither bound nor a default, such as Space at the start, gets the plain KeyRoute.
KeyRoute Bindings::routeOfKey(std::size_t key) const {
  const Input input = Input::key(key);
  if (const auto action = actionOf(input)) {
    return {KeyRoute::Kind::action, *action};
  }
  for (const auto& list : defaults()) {
    if (holds(list, input)) {
      return {KeyRoute::Kind::silent};  // an action's by default, now nobody's
    }
  }
  return {};
}

// The order counts too. After replaceKind() gives Help its own F1 again, F1 stands behind the
// shoulder button and the list no longer equals the default.
bool Bindings::isDefault(Action action) const {
  return inputs(action) == defaults()[index(action)];
}

// Returns the first fault as a message, or nothing when the bindings hold: an action that needs an
// input has one, and no input is listed twice, be it for one action or for two. With KeyW given to
// Up and Down, the page's message is "KeyW is bound to both up and down".
std::optional<std::string> Bindings::check(KeyNaming naming) const {
  std::vector<std::pair<Input, Action>> seen;
  for (const Action action : kAllActions) {
    if (needsInput(action) && inputs(action).empty()) {
      return std::string(actionName(action)) + " would have no key left";
    }
    for (const Input input : inputs(action)) {
      const auto other = std::find_if(seen.begin(), seen.end(),
                                      [&](const auto& held) { return held.first == input; });
      if (other != seen.end()) {
        const std::string name = inputName(input, naming);
        if (other->second == action) {
          return name + " is given twice for " + std::string(actionName(action));
        }
        return name + " is bound to both " + std::string(actionName(other->second)) + " and " +
               std::string(actionName(action));
      }
      seen.emplace_back(input, action);
    }
  }
  return std::nullopt;
}

// Replaces the whole list of each action named and leaves the others. The check comes after all of
// them are in place, so Up and Down can swap keys in one call, while giving Up the ArrowDown key
// alone is refused as long as Down holds it. If an action comes twice, its last list stands.
std::optional<std::string> Bindings::assign(std::span<const Assignment> assignments,
                                            KeyNaming naming) {
  Bindings next = *this;
  for (const Assignment& assignment : assignments) {
    next.inputs_[index(assignment.action)] = assignment.inputs;
  }
  if (auto refusal = next.check(naming)) {
    return refusal;
  }
  *this = std::move(next);
  return std::nullopt;
}

// Unlike assign(), takes the input away from whichever action holds it. That can empty the other's
// list, and check() then refuses the whole change if that action needs an input.
std::optional<std::string> Bindings::add(Action action, Input input, KeyNaming naming) {
  Bindings next = *this;
  // The action's own list is included, so adding an input that it already has moves it to the end
  // instead of doubling it.
  for (auto& list : next.inputs_) {
    std::erase(list, input);
  }
  next.inputs_[index(action)].push_back(input);
  if (auto refusal = next.check(naming)) {
    return refusal;
  }
  *this = std::move(next);
  return std::nullopt;
}

// Like add(), but the new input also ousts the action's others of its kind, keyboard or
// controller. Giving Up the KeyW key drops ArrowUp and Numpad8 and keeps the pad and the stick.
std::optional<std::string> Bindings::replaceKind(Action action, Input input, KeyNaming naming) {
  Bindings next = *this;
  for (auto& list : next.inputs_) {
    std::erase(list, input);
  }
  auto& own = next.inputs_[index(action)];
  std::erase_if(own, [&](Input held) { return held.onController() == input.onController(); });
  own.push_back(input);
  if (auto refusal = next.check(naming)) {
    return refusal;
  }
  *this = std::move(next);
  return std::nullopt;
}

// Reads one text into an assignment, or into an error with no assignment. Nothing is bound here,
// and whether an input is free is left to check().
ParsedBinding parseBinding(std::string_view text, KeyNaming naming) {
  // The first "=" divides the text, so in the window's naming "up==" binds the "=" key.
  const auto equals = text.find('=');
  if (equals == std::string_view::npos) {
    return {std::nullopt, "'" + shown(text) + "' is not ACTION=KEY[,KEY]..."};
  }
  const std::string_view name = trimmed(text.substr(0, equals));
  const auto action = actionNamed(name);
  if (!action) {
    return {std::nullopt, "no action is named '" + shown(name) + "'"};
  }
  Bindings::Assignment assignment{*action, {}};
  std::string_view rest = text.substr(equals + 1);
  if (trimmed(rest).empty()) {
    return {std::move(assignment), {}};  // none: refused later for an action that needs one
  }
  // One word each time round, up to the last, which has no comma after it. Since commas divide,
  // the comma key has to be written as "Comma": "up=," is refused for an empty key, and so is a
  // comma at the end.
  for (;;) {
    const auto comma = rest.find(',');
    const std::string_view word = trimmed(rest.substr(0, comma));
    if (word.empty()) {
      return {std::nullopt, std::string(actionName(*action)) + " is given an empty key"};
    }
    const auto input = inputNamed(word, naming);
    if (!input) {
      return {std::nullopt, "no key or controller input is named '" + shown(word) + "'"};
    }
    assignment.inputs.push_back(*input);
    if (comma == std::string_view::npos) {
      break;
    }
    rest = rest.substr(comma + 1);
  }
  return {std::move(assignment), {}};
}

// Reads all the texts before it touches the bindings, so one bad text means that none of them
// takes effect. They are then assigned together, which lets one text take a key that another gives
// up.
std::optional<std::string> applyBindings(Bindings& bindings, std::span<const std::string> texts,
                                         KeyNaming naming) {
  std::vector<Bindings::Assignment> assignments;
  for (const std::string& text : texts) {
    ParsedBinding parsed = parseBinding(text, naming);
    if (!parsed.assignment) {
      return "'" + shown(text) + "': " + parsed.error;
    }
    // A second value for one action adds to the first.
    const auto same = std::find_if(assignments.begin(), assignments.end(), [&](const auto& a) {
      return a.action == parsed.assignment->action;
    });
    // "up=KeyW" and "up=ArrowUp" together give Up both keys. assign() would let the second list
    // replace the first, so they are joined here.
    if (same != assignments.end()) {
      same->inputs.insert(same->inputs.end(), parsed.assignment->inputs.begin(),
                          parsed.assignment->inputs.end());
    } else {
      assignments.push_back(std::move(*parsed.assignment));
    }
  }
  return bindings.assign(assignments, naming);
}

// For reading, with a space after each comma; empty when the action has no inputs. formatBinding()
// writes the form that can be parsed.
std::string inputList(const Bindings& bindings, Action action, KeyNaming naming) {
  std::string text;
  for (const Input input : bindings.inputs(action)) {
    if (!text.empty()) {
      text += ", ";
    }
    text += inputName(input, naming);
  }
  return text;
}

// Writes a text that parseBinding() reads back in the same naming, inputs in order. An action
// without inputs gives "quit=", which parses to an empty list.
std::string formatBinding(const Bindings& bindings, Action action, KeyNaming naming) {
  std::string text = std::string(actionName(action)) + "=";
  bool first = true;
  for (const Input input : bindings.inputs(action)) {
    text += first ? "" : ",";
    const std::string name = inputName(input, naming);
    // A name with a comma in it ("," and "Keypad ,") goes by KeyboardEvent.code, which has none.
    text += name.find(',') == std::string::npos ? name : inputName(input, KeyNaming::page);
    first = false;
  }
  return text;
}

}  // namespace tangleburr::hosts
