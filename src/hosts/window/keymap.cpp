/*
 * Turns SDL scancodes into keyboard bytes of set 1 by way of the standard key names. While
 * compiling, the rows of kEntries become kTable, which holds a place in kNamedKeys for each
 * scancode that has one, and kScancodeOrder, which lists those places by rising scancode. At run
 * time keyIndex() reads the table, setOneKey() fetches the key at that place and keyEventBytes()
 * makes its bytes, each handing on a missing key as an empty result.
 */
#include "hosts/window/keymap.h"

#include <array>

namespace tangleburr::hosts {
namespace {

// Each SDL scancode with the standard name of its key's position, as the table is written.
struct Entry {
  SDL_Scancode scancode;
  // Used only as the argument of namedKeyIndex() while the table is built; lookups at run time
  // compare no names.
  std::string_view name;
};

// The order of the rows is for the reader only, as each one fills the slot of its own scancode.
// Two scancodes may share a name, but a scancode listed twice would keep just its last row.
constexpr Entry kEntries[] = {
    // The main block, row by row.
    {SDL_SCANCODE_ESCAPE, "Escape"},
    {SDL_SCANCODE_1, "Digit1"},
    {SDL_SCANCODE_2, "Digit2"},
    {SDL_SCANCODE_3, "Digit3"},
    {SDL_SCANCODE_4, "Digit4"},
    {SDL_SCANCODE_5, "Digit5"},
    {SDL_SCANCODE_6, "Digit6"},
    {SDL_SCANCODE_7, "Digit7"},
    {SDL_SCANCODE_8, "Digit8"},
    {SDL_SCANCODE_9, "Digit9"},
    {SDL_SCANCODE_0, "Digit0"},
    {SDL_SCANCODE_MINUS, "Minus"},
    {SDL_SCANCODE_EQUALS, "Equal"},
    {SDL_SCANCODE_BACKSPACE, "Backspace"},
    {SDL_SCANCODE_TAB, "Tab"},
    {SDL_SCANCODE_Q, "KeyQ"},
    {SDL_SCANCODE_W, "KeyW"},
    {SDL_SCANCODE_E, "KeyE"},
    {SDL_SCANCODE_R, "KeyR"},
    {SDL_SCANCODE_T, "KeyT"},
    {SDL_SCANCODE_Y, "KeyY"},
    {SDL_SCANCODE_U, "KeyU"},
    {SDL_SCANCODE_I, "KeyI"},
    {SDL_SCANCODE_O, "KeyO"},
    {SDL_SCANCODE_P, "KeyP"},
    {SDL_SCANCODE_LEFTBRACKET, "BracketLeft"},
    {SDL_SCANCODE_RIGHTBRACKET, "BracketRight"},
    {SDL_SCANCODE_RETURN, "Enter"},
    {SDL_SCANCODE_LCTRL, "ControlLeft"},
    {SDL_SCANCODE_A, "KeyA"},
    {SDL_SCANCODE_S, "KeyS"},
    {SDL_SCANCODE_D, "KeyD"},
    {SDL_SCANCODE_F, "KeyF"},
    {SDL_SCANCODE_G, "KeyG"},
    {SDL_SCANCODE_H, "KeyH"},
    {SDL_SCANCODE_J, "KeyJ"},
    {SDL_SCANCODE_K, "KeyK"},
    {SDL_SCANCODE_L, "KeyL"},
    {SDL_SCANCODE_SEMICOLON, "Semicolon"},
    {SDL_SCANCODE_APOSTROPHE, "Quote"},
    {SDL_SCANCODE_GRAVE, "Backquote"},
    {SDL_SCANCODE_LSHIFT, "ShiftLeft"},
    {SDL_SCANCODE_BACKSLASH, "Backslash"},
    {SDL_SCANCODE_NONUSHASH, "Backslash"},  // the same key position on an ISO keyboard
    {SDL_SCANCODE_Z, "KeyZ"},
    {SDL_SCANCODE_X, "KeyX"},
    {SDL_SCANCODE_C, "KeyC"},
    {SDL_SCANCODE_V, "KeyV"},
    {SDL_SCANCODE_B, "KeyB"},
    {SDL_SCANCODE_N, "KeyN"},
    {SDL_SCANCODE_M, "KeyM"},
    {SDL_SCANCODE_COMMA, "Comma"},
    {SDL_SCANCODE_PERIOD, "Period"},
    {SDL_SCANCODE_SLASH, "Slash"},
    {SDL_SCANCODE_RSHIFT, "ShiftRight"},
    {SDL_SCANCODE_LALT, "AltLeft"},
    {SDL_SCANCODE_SPACE, "Space"},
    {SDL_SCANCODE_CAPSLOCK, "CapsLock"},
    {SDL_SCANCODE_NONUSBACKSLASH, "IntlBackslash"},  // the ISO keyboard's extra key by left Shift
    // Function keys and the lock keys.
    {SDL_SCANCODE_F1, "F1"},
    {SDL_SCANCODE_F2, "F2"},
    {SDL_SCANCODE_F3, "F3"},
    {SDL_SCANCODE_F4, "F4"},
    {SDL_SCANCODE_F5, "F5"},
    {SDL_SCANCODE_F6, "F6"},
    {SDL_SCANCODE_F7, "F7"},
    {SDL_SCANCODE_F8, "F8"},
    {SDL_SCANCODE_F9, "F9"},
    {SDL_SCANCODE_F10, "F10"},
    {SDL_SCANCODE_F11, "F11"},
    {SDL_SCANCODE_F12, "F12"},
    {SDL_SCANCODE_NUMLOCKCLEAR, "NumLock"},
    {SDL_SCANCODE_SCROLLLOCK, "ScrollLock"},
    // The numeric keypad: the same codes whatever Num Lock says.
    {SDL_SCANCODE_KP_MULTIPLY, "NumpadMultiply"},
    {SDL_SCANCODE_KP_7, "Numpad7"},
    {SDL_SCANCODE_KP_8, "Numpad8"},
    {SDL_SCANCODE_KP_9, "Numpad9"},
    {SDL_SCANCODE_KP_MINUS, "NumpadSubtract"},
    {SDL_SCANCODE_KP_4, "Numpad4"},
    {SDL_SCANCODE_KP_5, "Numpad5"},
    {SDL_SCANCODE_KP_6, "Numpad6"},
    {SDL_SCANCODE_KP_PLUS, "NumpadAdd"},
    {SDL_SCANCODE_KP_1, "Numpad1"},
    {SDL_SCANCODE_KP_2, "Numpad2"},
    {SDL_SCANCODE_KP_3, "Numpad3"},
    {SDL_SCANCODE_KP_0, "Numpad0"},
    {SDL_SCANCODE_KP_PERIOD, "NumpadDecimal"},
    {SDL_SCANCODE_KP_ENTER, "NumpadEnter"},
    {SDL_SCANCODE_KP_DIVIDE, "NumpadDivide"},
    // The cursor block.
    {SDL_SCANCODE_INSERT, "Insert"},
    {SDL_SCANCODE_DELETE, "Delete"},
    {SDL_SCANCODE_HOME, "Home"},
    {SDL_SCANCODE_END, "End"},
    {SDL_SCANCODE_PAGEUP, "PageUp"},
    {SDL_SCANCODE_PAGEDOWN, "PageDown"},
    {SDL_SCANCODE_UP, "ArrowUp"},
    {SDL_SCANCODE_LEFT, "ArrowLeft"},
    {SDL_SCANCODE_RIGHT, "ArrowRight"},
    {SDL_SCANCODE_DOWN, "ArrowDown"},
    // The other extended keys.
    {SDL_SCANCODE_RCTRL, "ControlRight"},
    {SDL_SCANCODE_RALT, "AltRight"},
    {SDL_SCANCODE_LGUI, "MetaLeft"},
    {SDL_SCANCODE_RGUI, "MetaRight"},
    {SDL_SCANCODE_APPLICATION, "ContextMenu"},
    {SDL_SCANCODE_PRINTSCREEN, "PrintScreen"},
    {SDL_SCANCODE_PAUSE, "Pause"},
    // Keys of Japanese and Brazilian keyboards.
    {SDL_SCANCODE_INTERNATIONAL1, "IntlRo"},
    {SDL_SCANCODE_INTERNATIONAL2, "KanaMode"},
    {SDL_SCANCODE_INTERNATIONAL3, "IntlYen"},
    {SDL_SCANCODE_INTERNATIONAL4, "Convert"},
    {SDL_SCANCODE_INTERNATIONAL5, "NonConvert"},
    {SDL_SCANCODE_KP_COMMA, "NumpadComma"},
    // Power management and media keys of common keyboards.
    {SDL_SCANCODE_POWER, "Power"},
    {SDL_SCANCODE_SLEEP, "Sleep"},
    {SDL_SCANCODE_AUDIONEXT, "MediaTrackNext"},
    {SDL_SCANCODE_AUDIOPREV, "MediaTrackPrevious"},
    {SDL_SCANCODE_AUDIOSTOP, "MediaStop"},
    {SDL_SCANCODE_AUDIOPLAY, "MediaPlayPause"},
    {SDL_SCANCODE_AUDIOMUTE, "AudioVolumeMute"},
    {SDL_SCANCODE_VOLUMEUP, "AudioVolumeUp"},
    {SDL_SCANCODE_VOLUMEDOWN, "AudioVolumeDown"},
    {SDL_SCANCODE_CALCULATOR, "LaunchApp2"},
    {SDL_SCANCODE_MAIL, "LaunchMail"},
    {SDL_SCANCODE_AC_HOME, "BrowserHome"},
    {SDL_SCANCODE_AC_SEARCH, "BrowserSearch"},
};

// By scancode, the place of its key in kNamedKeys (resolved as the program is compiled), if a PC
// keyboard has it.
constexpr auto kTable = [] {
  // One slot for each possible scancode, all empty at first, so a scancode without a row stays
  // without a key. SDL numbers the A key 4, for example, so slot 4 receives the place of KeyA
  // while slots 0 to 3 stay empty.
  std::array<std::optional<std::size_t>, SDL_NUM_SCANCODES> table{};
  for (const Entry& entry : kEntries) {
    // This runs while compiling, where a scancode beyond the array would stop the build instead of
    // writing past its end.
    table[entry.scancode] = namedKeyIndex(entry.name);
  }
  return table;
}();

// The filled slots have to be counted ahead, since the size of the array below must be a constant.
// It is a count of scancodes, not of different keys: Backslash is counted twice, once for each of
// its two scancodes.
constexpr std::size_t kKeysWithScancodes = [] {
  std::size_t count = 0;
  for (const auto& key : kTable) {
    count += key ? 1U : 0U;
  }
  return count;
}();

// Walking the table from slot 0 up gives the order without sorting: A, B and C are scancodes 4, 5
// and 6, so the list begins with the places of those three keys. A key with two scancodes appears
// twice.
constexpr auto kScancodeOrder = [] {
  std::array<std::size_t, kKeysWithScancodes> order{};
  std::size_t at = 0;
  for (const auto& key : kTable) {
    if (key) {
      // The test is the same as in the count above, over the same table, so at ends exactly at the
      // size of the array and no element is left unset.
      order[at++] = *key;
    }
  }
  return order;
}();

}  // namespace

// The span views a constant of static lifetime, so callers may keep it for as long as the program
// runs.
std::span<const std::size_t> keysInScancodeOrder() { return kScancodeOrder; }

std::optional<std::size_t> keyIndex(SDL_Scancode scancode) {
  // SDL_NUM_SCANCODES is the size of the table and so already one past its last slot. Without this
  // check a value outside the enum's named range would read beyond the array. A scancode within
  // the range can still come back empty, when its slot was never filled.
  if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) {
    return std::nullopt;
  }
  return kTable[static_cast<std::size_t>(scancode)];
}

std::optional<SetOneKey> setOneKey(SDL_Scancode scancode) {
  const auto index = keyIndex(scancode);
  if (!index) {
    return std::nullopt;
  }
  // The place was found by namedKeyIndex() in this same list, so it needs no range check of its
  // own.
  return kNamedKeys[*index].key;
}

// The call inside goes to the overload that takes a SetOneKey, not back to this one. A scancode
// without a key gives no bytes, so a caller can append the result without testing for that case.
std::vector<std::uint8_t> keyEventBytes(SDL_Scancode scancode, KeyMotion motion, bool ctrlHeld) {
  const auto key = setOneKey(scancode);
  return key ? keyEventBytes(*key, motion, ctrlHeld) : std::vector<std::uint8_t>{};
}

}  // namespace tangleburr::hosts
