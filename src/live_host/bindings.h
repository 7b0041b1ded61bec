#pragma once
// The player's bindings: which inputs (keys by position, a controller's buttons, axes and hat
// directions) do each of the game's actions and each of the host's. A bound input stands for its
// action: the bytes of the action's own key reach the latch in its place (or the host does the
// action), so that nothing the game reads changes and a demo replays anywhere. A key that was an
// action's by default and is bound to nothing any more is silent; every other key sends its own
// bytes, as a PC keyboard does.
//
// Written without any platform: the window names keys as SDL names scancodes ("W", "Keypad 8",
// "Left"), the page as KeyboardEvent.code ("KeyW", "Numpad8", "ArrowLeft"); a controller's inputs
// are "pad:" and SDL's name of the button or axis ("pad:a", "pad:dpup", "pad:leftx-").

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tangleburr::hosts {

// The game's actions first (their bytes reach the latch), then the host's.
enum class Action : std::uint8_t {
  up,
  down,
  left,
  right,
  escape,  // ends the game in play, starts the next one after it
  start,   // "any key" on the title screen: a controller's face buttons (Space)
  pause,
  help,
  fullscreen,
  screenshot,
  clip,      // while watching a demo
  quit,      // ends the program, as closing the window does
  controls,  // opens the Controls screen
};
inline constexpr std::size_t kActions = 13;

// Every action, in the order above.
std::span<const Action> allActions();
// Its name on the command line and in the settings file: "up", "fullscreen".
std::string_view actionName(Action action);
std::optional<Action> actionNamed(std::string_view name);
// What it does, as the Controls screen and the help say it: "Up", "Full screen".
std::string_view actionTitle(Action action);
// Whether its bytes reach the latch (the game's actions) rather than the host doing it.
constexpr bool reachesLatch(Action action) { return action <= Action::start; }
// The key (its place in kNamedKeys) whose bytes the action sends, or whose host action it is;
// nothing for quit and controls, which the host does without a key's bytes.
std::optional<std::size_t> actionKey(Action action);

// A game controller's buttons and axes, in SDL's order and under its names.
enum class ControllerButton : std::uint8_t {
  a,
  b,
  x,
  y,
  back,
  guide,
  start,
  leftStick,
  rightStick,
  leftShoulder,
  rightShoulder,
  dpadUp,  // a hat's directions, where the controller's d-pad is a hat
  dpadDown,
  dpadLeft,
  dpadRight,
  misc1,
  paddle1,
  paddle2,
  paddle3,
  paddle4,
  touchpad,
};
inline constexpr std::size_t kControllerButtons = 21;

enum class ControllerAxis : std::uint8_t {
  leftX,
  leftY,
  rightX,
  rightY,
  leftTrigger,
  rightTrigger
};
inline constexpr std::size_t kControllerAxes = 6;

// One input that can be bound: a key by its place in kNamedKeys, a button, or an axis pushed
// one way (negative: left or up; a trigger only goes the positive way).
struct Input {
  enum class Kind : std::uint8_t { key, button, axis };
  Kind kind = Kind::key;
  std::uint8_t id = 0;
  bool negative = false;

  static constexpr Input key(std::size_t index) {
    return {Kind::key, static_cast<std::uint8_t>(index), false};
  }
  static constexpr Input button(ControllerButton button) {
    return {Kind::button, static_cast<std::uint8_t>(button), false};
  }
  static constexpr Input axis(ControllerAxis axis, bool negative) {
    return {Kind::axis, static_cast<std::uint8_t>(axis), negative};
  }
  constexpr bool onController() const { return kind != Kind::key; }
  constexpr auto operator<=>(const Input&) const = default;
};

// How keys are named: as SDL names scancodes (the window), as KeyboardEvent.code (the page).
enum class KeyNaming : std::uint8_t { window, page };

std::string inputName(Input input, KeyNaming naming);
// The input of a name, a key's as `naming` names it (in any case) or its KeyboardEvent.code, or a
// controller's; nothing for a name that names no input.
std::optional<Input> inputNamed(std::string_view name, KeyNaming naming);

// An action going down or up.
struct ActionEvent {
  Action action;
  bool down;
  bool repeat = false;  // down again while held
  bool operator==(const ActionEvent&) const = default;
};

// The bytes of the action's own key for the event (Pause's sequence on its press, nothing on its
// release); nothing for an action without a key.
std::vector<std::uint8_t> actionEventBytes(const ActionEvent& event);
// The same for several events, one after another.
std::vector<std::uint8_t> actionBytes(std::span<const ActionEvent> events);

// What a key sends while the bindings hold: its own bytes, its action's, or nothing.
struct KeyRoute {
  enum class Kind : std::uint8_t { own, action, silent };
  Kind kind = Kind::own;
  Action action = Action::up;
};

class Bindings {
 public:
  // The defaults: every key, button and axis as it was before the player bound anything.
  Bindings();

  const std::vector<Input>& inputs(Action action) const { return inputs_[index(action)]; }
  std::optional<Action> actionOf(Input input) const;
  KeyRoute routeOfKey(std::size_t key) const;

  // One action's new inputs.
  struct Assignment {
    Action action;
    std::vector<Input> inputs;
  };
  // Gives each action its new inputs, all at once; refused (nothing changes) with the reason
  // when that binds one input to two actions, or one twice, or leaves an action that needs an
  // input without one.
  std::optional<std::string> assign(std::span<const Assignment> assignments, KeyNaming naming);
  // Binds one more input to `action`, taking it from the action that had it; refused when that
  // leaves the other without an input it needs.
  std::optional<std::string> add(Action action, Input input, KeyNaming naming);
  // Gives `action` this input in place of those of its kind (a key in place of its keys, a
  // controller's input in place of the controller's), taking it from the action that had it;
  // refused as add is.
  std::optional<std::string> replaceKind(Action action, Input input, KeyNaming naming);

  void reset() { *this = Bindings(); }
  bool isDefault(Action action) const;
  bool operator==(const Bindings&) const = default;

  // Whether the action must keep an input: all but quit, which closing the window does too
  // (and Escape in play).
  static bool needsInput(Action action) { return action != Action::quit; }

 private:
  static std::size_t index(Action action) { return static_cast<std::size_t>(action); }
  std::optional<std::string> check(KeyNaming naming) const;

  std::array<std::vector<Input>, kActions> inputs_;
};

// "up=W,Keypad 8": one --bind, or one line of the settings file after "bind"; UsageError-like
// reasons come back as the text.
struct ParsedBinding {
  std::optional<Bindings::Assignment> assignment;
  std::string error;  // when there is none
};
ParsedBinding parseBinding(std::string_view text, KeyNaming naming);
// Applies bindings in that form (--bind's values, the settings file's lines) to `bindings`, all
// at once: the reason, with the text at fault, when one is no binding or the whole is refused
// (nothing changes then).
std::optional<std::string> applyBindings(Bindings& bindings, std::span<const std::string> texts,
                                         KeyNaming naming);
// The same form for one action of `bindings`: "up=Up,Keypad 8,pad:dpup,pad:lefty-".
std::string formatBinding(const Bindings& bindings, Action action, KeyNaming naming);
// The inputs of an action as the help lists them: "Up, Keypad 8, pad:dpup".
std::string inputList(const Bindings& bindings, Action action, KeyNaming naming);

}  // namespace tangleburr::hosts
