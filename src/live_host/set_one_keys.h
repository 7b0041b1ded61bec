#pragma once
// The keys of a PC keyboard by position, each under the name that the UI Events standard gives
// the position (KeyboardEvent.code in a browser: "KeyA", "ArrowUp", "Numpad8"), with the bytes
// the keyboard sends for it in scan code set 1: the press code on a press and on every automatic
// repeat, the press code plus 128 on a release, the prefix 224 ahead of each code of the extended
// keys. A host maps its own identity of a key to the table's entry once, not by name on each event.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "services/keyboard.h"

namespace tangleburr::hosts {

// The bytes of set 1 that are not a key's code. The prefix 224 (0xE0) ahead of an extended key's
// code is the emulated keyboard's too, which defines it.
using services::kExtendedPrefix;
inline constexpr std::uint8_t kPausePrefix = 225;  // 0xE1, ahead of the Pause key's codes
inline constexpr std::uint8_t kReleaseBit = 128;   // a release code is its press code plus this
// The Pause key's one sequence, its press and its release at once: E1 1D 45 E1 9D C5.
inline constexpr std::array<std::uint8_t, 6> kPauseBytes = {
    kPausePrefix, 29, 69, kPausePrefix, 29 + kReleaseBit, 69 + kReleaseBit};

// A key's press code (or a repeat's); release codes and prefixes have the top bit set.
constexpr bool isPressCode(std::uint8_t byte) { return byte < kReleaseBit; }

// What a key sends besides its code: Print Screen and Pause have sequences of their own.
enum class KeySequence : std::uint8_t { code, printScreen, pause };

// A key as the keyboard sends it; the hosts' key tables hold these, so that a key event needs no
// lookup by name.
struct SetOneKey {
  std::uint8_t code;  // the press code
  bool extended;      // sent after the prefix 224
  KeySequence sequence = KeySequence::code;

  constexpr bool operator==(const SetOneKey&) const = default;
};

struct NamedKey {
  std::string_view name;
  SetOneKey key;
};

inline constexpr NamedKey kNamedKeys[] = {
    // The main block, row by row.
    {"Escape", {1, false}},
    {"Digit1", {2, false}},
    {"Digit2", {3, false}},
    {"Digit3", {4, false}},
    {"Digit4", {5, false}},
    {"Digit5", {6, false}},
    {"Digit6", {7, false}},
    {"Digit7", {8, false}},
    {"Digit8", {9, false}},
    {"Digit9", {10, false}},
    {"Digit0", {11, false}},
    {"Minus", {12, false}},
    {"Equal", {13, false}},
    {"Backspace", {14, false}},
    {"Tab", {15, false}},
    {"KeyQ", {16, false}},
    {"KeyW", {17, false}},
    {"KeyE", {18, false}},
    {"KeyR", {19, false}},
    {"KeyT", {20, false}},
    {"KeyY", {21, false}},
    {"KeyU", {22, false}},
    {"KeyI", {23, false}},
    {"KeyO", {24, false}},
    {"KeyP", {25, false}},
    {"BracketLeft", {26, false}},
    {"BracketRight", {27, false}},
    {"Enter", {28, false}},
    {"ControlLeft", {29, false}},
    {"KeyA", {30, false}},
    {"KeyS", {31, false}},
    {"KeyD", {32, false}},
    {"KeyF", {33, false}},
    {"KeyG", {34, false}},
    {"KeyH", {35, false}},
    {"KeyJ", {36, false}},
    {"KeyK", {37, false}},
    {"KeyL", {38, false}},
    {"Semicolon", {39, false}},
    {"Quote", {40, false}},
    {"Backquote", {41, false}},
    {"ShiftLeft", {42, false}},
    {"Backslash", {43, false}},  // also the ISO keyboard's key in the same place
    {"KeyZ", {44, false}},
    {"KeyX", {45, false}},
    {"KeyC", {46, false}},
    {"KeyV", {47, false}},
    {"KeyB", {48, false}},
    {"KeyN", {49, false}},
    {"KeyM", {50, false}},
    {"Comma", {51, false}},
    {"Period", {52, false}},
    {"Slash", {53, false}},
    {"ShiftRight", {54, false}},
    {"AltLeft", {56, false}},
    {"Space", {57, false}},
    {"CapsLock", {58, false}},
    {"IntlBackslash", {86, false}},  // the ISO keyboard's extra key by left Shift
    // Function keys and the lock keys.
    {"F1", {59, false}},
    {"F2", {60, false}},
    {"F3", {61, false}},
    {"F4", {62, false}},
    {"F5", {63, false}},
    {"F6", {64, false}},
    {"F7", {65, false}},
    {"F8", {66, false}},
    {"F9", {67, false}},
    {"F10", {68, false}},
    {"F11", {87, false}},
    {"F12", {88, false}},
    {"NumLock", {69, false}},
    {"ScrollLock", {70, false}},
    // The numeric keypad: the same codes whatever Num Lock says.
    {"NumpadMultiply", {55, false}},
    {"Numpad7", {71, false}},
    {"Numpad8", {72, false}},
    {"Numpad9", {73, false}},
    {"NumpadSubtract", {74, false}},
    {"Numpad4", {75, false}},
    {"Numpad5", {76, false}},
    {"Numpad6", {77, false}},
    {"NumpadAdd", {78, false}},
    {"Numpad1", {79, false}},
    {"Numpad2", {80, false}},
    {"Numpad3", {81, false}},
    {"Numpad0", {82, false}},
    {"NumpadDecimal", {83, false}},
    {"NumpadEnter", {28, true}},
    {"NumpadDivide", {53, true}},
    // The cursor block.
    {"Insert", {82, true}},
    {"Delete", {83, true}},
    {"Home", {71, true}},
    {"End", {79, true}},
    {"PageUp", {73, true}},
    {"PageDown", {81, true}},
    {"ArrowUp", {72, true}},
    {"ArrowLeft", {75, true}},
    {"ArrowRight", {77, true}},
    {"ArrowDown", {80, true}},
    // The other extended keys.
    {"ControlRight", {29, true}},
    {"AltRight", {56, true}},
    {"MetaLeft", {91, true}},
    {"MetaRight", {92, true}},
    {"OSLeft", {91, true}},  // older browsers' names of the Windows keys
    {"OSRight", {92, true}},
    {"ContextMenu", {93, true}},
    {"PrintScreen", {55, true, KeySequence::printScreen}},
    {"Pause", {69, false, KeySequence::pause}},
    // Keys of Japanese and Brazilian keyboards.
    {"IntlRo", {115, false}},
    {"KanaMode", {112, false}},
    {"IntlYen", {125, false}},
    {"Convert", {121, false}},
    {"NonConvert", {123, false}},
    {"NumpadComma", {126, false}},
    // Power management and media keys of common keyboards.
    {"Power", {94, true}},
    {"Sleep", {95, true}},
    {"MediaTrackNext", {25, true}},
    {"MediaTrackPrevious", {16, true}},
    {"MediaStop", {36, true}},
    {"MediaPlayPause", {34, true}},
    {"AudioVolumeMute", {32, true}},
    {"AudioVolumeUp", {48, true}},
    {"AudioVolumeDown", {46, true}},
    {"VolumeMute", {32, true}},  // older browsers' names of the volume keys
    {"VolumeUp", {48, true}},
    {"VolumeDown", {46, true}},
    {"LaunchApp2", {33, true}},  // the calculator
    {"LaunchMail", {108, true}},
    {"BrowserHome", {50, true}},
    {"BrowserSearch", {101, true}},
};

// The place in kNamedKeys of the key of that name (a browser's KeyboardEvent.code); nothing for
// a name that no standard PC keyboard has.
constexpr std::optional<std::size_t> keyNamed(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kNamedKeys); ++i) {
    if (kNamedKeys[i].name == name) {
      return i;
    }
  }
  return std::nullopt;
}

enum class KeyMotion { press, repeat, release };

// The key of a name that the table has, for tables written by name: the name is looked up as the
// program is compiled where the key is a constant.
// The place in kNamedKeys of a name that the table has, for a host's constants.
constexpr std::size_t namedKeyIndex(std::string_view name) {
  const auto key = keyNamed(name);
  if (!key) {
    throw "a key name that the set-1 table does not have";  // stops the compilation
  }
  return *key;
}

constexpr SetOneKey setOneKeyOf(std::string_view name) {
  return kNamedKeys[namedKeyIndex(name)].key;
}

// The bytes one key event sends, oldest first. With Ctrl held, Pause is Break. Print Screen and
// Pause send their longer sequences; Pause sends nothing on a repeat or a release.
std::vector<std::uint8_t> keyEventBytes(SetOneKey key, KeyMotion motion, bool ctrlHeld);

// One key event read back from set-1 bytes, as a viewer of the keyboard needs it: a press (or a
// repeat) or a release of the code, after the prefix 224 or not, or the Pause key.
struct SetOneEvent {
  std::uint8_t code;  // the press code
  bool extended;
  bool press;
  bool pause;  // the Pause key's sequence, read at its first byte; code and extended unset
};

// Reads set-1 bytes a byte at a time into key events.
class SetOneReader {
 public:
  // The event that this byte completes, if any.
  std::optional<SetOneEvent> feed(std::uint8_t byte);

 private:
  bool afterPrefix_ = false;
  int pauseBytesLeft_ = 0;  // the rest of the Pause key's six bytes
};

}  // namespace tangleburr::hosts
