#include "hosts/desktop/keymap.h"

#include <array>

namespace tangleburr::hosts {
namespace {

constexpr std::uint8_t kPrefix = 224;
constexpr std::uint8_t kRelease = 128;

struct Entry {
  SDL_Scancode scancode;
  std::uint8_t code;
  bool extended;
};

constexpr Entry kEntries[] = {
    // The main block, row by row.
    {SDL_SCANCODE_ESCAPE, 1, false},
    {SDL_SCANCODE_1, 2, false},
    {SDL_SCANCODE_2, 3, false},
    {SDL_SCANCODE_3, 4, false},
    {SDL_SCANCODE_4, 5, false},
    {SDL_SCANCODE_5, 6, false},
    {SDL_SCANCODE_6, 7, false},
    {SDL_SCANCODE_7, 8, false},
    {SDL_SCANCODE_8, 9, false},
    {SDL_SCANCODE_9, 10, false},
    {SDL_SCANCODE_0, 11, false},
    {SDL_SCANCODE_MINUS, 12, false},
    {SDL_SCANCODE_EQUALS, 13, false},
    {SDL_SCANCODE_BACKSPACE, 14, false},
    {SDL_SCANCODE_TAB, 15, false},
    {SDL_SCANCODE_Q, 16, false},
    {SDL_SCANCODE_W, 17, false},
    {SDL_SCANCODE_E, 18, false},
    {SDL_SCANCODE_R, 19, false},
    {SDL_SCANCODE_T, 20, false},
    {SDL_SCANCODE_Y, 21, false},
    {SDL_SCANCODE_U, 22, false},
    {SDL_SCANCODE_I, 23, false},
    {SDL_SCANCODE_O, 24, false},
    {SDL_SCANCODE_P, 25, false},
    {SDL_SCANCODE_LEFTBRACKET, 26, false},
    {SDL_SCANCODE_RIGHTBRACKET, 27, false},
    {SDL_SCANCODE_RETURN, 28, false},
    {SDL_SCANCODE_LCTRL, 29, false},
    {SDL_SCANCODE_A, 30, false},
    {SDL_SCANCODE_S, 31, false},
    {SDL_SCANCODE_D, 32, false},
    {SDL_SCANCODE_F, 33, false},
    {SDL_SCANCODE_G, 34, false},
    {SDL_SCANCODE_H, 35, false},
    {SDL_SCANCODE_J, 36, false},
    {SDL_SCANCODE_K, 37, false},
    {SDL_SCANCODE_L, 38, false},
    {SDL_SCANCODE_SEMICOLON, 39, false},
    {SDL_SCANCODE_APOSTROPHE, 40, false},
    {SDL_SCANCODE_GRAVE, 41, false},
    {SDL_SCANCODE_LSHIFT, 42, false},
    {SDL_SCANCODE_BACKSLASH, 43, false},
    {SDL_SCANCODE_NONUSHASH, 43, false},  // the same key position on an ISO keyboard
    {SDL_SCANCODE_Z, 44, false},
    {SDL_SCANCODE_X, 45, false},
    {SDL_SCANCODE_C, 46, false},
    {SDL_SCANCODE_V, 47, false},
    {SDL_SCANCODE_B, 48, false},
    {SDL_SCANCODE_N, 49, false},
    {SDL_SCANCODE_M, 50, false},
    {SDL_SCANCODE_COMMA, 51, false},
    {SDL_SCANCODE_PERIOD, 52, false},
    {SDL_SCANCODE_SLASH, 53, false},
    {SDL_SCANCODE_RSHIFT, 54, false},
    {SDL_SCANCODE_LALT, 56, false},
    {SDL_SCANCODE_SPACE, 57, false},
    {SDL_SCANCODE_CAPSLOCK, 58, false},
    {SDL_SCANCODE_NONUSBACKSLASH, 86, false},  // the ISO keyboard's extra key by left Shift
    // Function keys and the lock keys.
    {SDL_SCANCODE_F1, 59, false},
    {SDL_SCANCODE_F2, 60, false},
    {SDL_SCANCODE_F3, 61, false},
    {SDL_SCANCODE_F4, 62, false},
    {SDL_SCANCODE_F5, 63, false},
    {SDL_SCANCODE_F6, 64, false},
    {SDL_SCANCODE_F7, 65, false},
    {SDL_SCANCODE_F8, 66, false},
    {SDL_SCANCODE_F9, 67, false},
    {SDL_SCANCODE_F10, 68, false},
    {SDL_SCANCODE_F11, 87, false},
    {SDL_SCANCODE_F12, 88, false},
    {SDL_SCANCODE_NUMLOCKCLEAR, 69, false},
    {SDL_SCANCODE_SCROLLLOCK, 70, false},
    // The numeric keypad: the same codes whatever Num Lock says.
    {SDL_SCANCODE_KP_MULTIPLY, 55, false},
    {SDL_SCANCODE_KP_7, 71, false},
    {SDL_SCANCODE_KP_8, 72, false},
    {SDL_SCANCODE_KP_9, 73, false},
    {SDL_SCANCODE_KP_MINUS, 74, false},
    {SDL_SCANCODE_KP_4, 75, false},
    {SDL_SCANCODE_KP_5, 76, false},
    {SDL_SCANCODE_KP_6, 77, false},
    {SDL_SCANCODE_KP_PLUS, 78, false},
    {SDL_SCANCODE_KP_1, 79, false},
    {SDL_SCANCODE_KP_2, 80, false},
    {SDL_SCANCODE_KP_3, 81, false},
    {SDL_SCANCODE_KP_0, 82, false},
    {SDL_SCANCODE_KP_PERIOD, 83, false},
    {SDL_SCANCODE_KP_ENTER, 28, true},
    {SDL_SCANCODE_KP_DIVIDE, 53, true},
    // The cursor block.
    {SDL_SCANCODE_INSERT, 82, true},
    {SDL_SCANCODE_DELETE, 83, true},
    {SDL_SCANCODE_HOME, 71, true},
    {SDL_SCANCODE_END, 79, true},
    {SDL_SCANCODE_PAGEUP, 73, true},
    {SDL_SCANCODE_PAGEDOWN, 81, true},
    {SDL_SCANCODE_UP, 72, true},
    {SDL_SCANCODE_LEFT, 75, true},
    {SDL_SCANCODE_RIGHT, 77, true},
    {SDL_SCANCODE_DOWN, 80, true},
    // The other extended keys.
    {SDL_SCANCODE_RCTRL, 29, true},
    {SDL_SCANCODE_RALT, 56, true},
    {SDL_SCANCODE_LGUI, 91, true},
    {SDL_SCANCODE_RGUI, 92, true},
    {SDL_SCANCODE_APPLICATION, 93, true},
    {SDL_SCANCODE_PRINTSCREEN, 55, true},
    {SDL_SCANCODE_PAUSE, 69, false},  // see keyEventBytes: a sequence of its own
    // Keys of Japanese and Brazilian keyboards.
    {SDL_SCANCODE_INTERNATIONAL1, 115, false},
    {SDL_SCANCODE_INTERNATIONAL2, 112, false},
    {SDL_SCANCODE_INTERNATIONAL3, 125, false},
    {SDL_SCANCODE_INTERNATIONAL4, 121, false},
    {SDL_SCANCODE_INTERNATIONAL5, 123, false},
    {SDL_SCANCODE_KP_COMMA, 126, false},
    // Power management and media keys of common keyboards.
    {SDL_SCANCODE_POWER, 94, true},
    {SDL_SCANCODE_SLEEP, 95, true},
    {SDL_SCANCODE_AUDIONEXT, 25, true},
    {SDL_SCANCODE_AUDIOPREV, 16, true},
    {SDL_SCANCODE_AUDIOSTOP, 36, true},
    {SDL_SCANCODE_AUDIOPLAY, 34, true},
    {SDL_SCANCODE_AUDIOMUTE, 32, true},
    {SDL_SCANCODE_VOLUMEUP, 48, true},
    {SDL_SCANCODE_VOLUMEDOWN, 46, true},
    {SDL_SCANCODE_CALCULATOR, 33, true},
    {SDL_SCANCODE_MAIL, 108, true},
    {SDL_SCANCODE_AC_HOME, 50, true},
    {SDL_SCANCODE_AC_SEARCH, 101, true},
};

constexpr auto kTable = [] {
  std::array<SetOneKey, SDL_NUM_SCANCODES> table{};
  for (const Entry& entry : kEntries) {
    table[entry.scancode] = SetOneKey{entry.code, entry.extended};
  }
  return table;
}();

void appendCode(std::vector<std::uint8_t>& bytes, std::uint8_t code, bool extended) {
  if (extended) {
    bytes.push_back(kPrefix);
  }
  bytes.push_back(code);
}

}  // namespace

std::optional<SetOneKey> setOneKey(SDL_Scancode scancode) {
  if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) {
    return std::nullopt;
  }
  const SetOneKey key = kTable[static_cast<std::size_t>(scancode)];
  if (key.code == 0) {
    return std::nullopt;
  }
  return key;
}

std::vector<std::uint8_t> keyEventBytes(SDL_Scancode scancode, KeyMotion motion, bool ctrlHeld) {
  std::vector<std::uint8_t> bytes;
  const auto key = setOneKey(scancode);
  if (!key) {
    return bytes;
  }
  const bool release = motion == KeyMotion::release;
  if (scancode == SDL_SCANCODE_PAUSE) {
    if (motion != KeyMotion::press) {
      return bytes;  // the key sends no release and does not repeat
    }
    if (ctrlHeld) {  // Break
      bytes = {kPrefix, 70, kPrefix, 70 + kRelease};
    } else {
      bytes = {225, 29, 69, 225, 29 + kRelease, 69 + kRelease};
    }
    return bytes;
  }
  if (scancode == SDL_SCANCODE_PRINTSCREEN) {  // with its fake left Shift around it
    if (release) {
      bytes = {kPrefix, 55 + kRelease, kPrefix, 42 + kRelease};
    } else {
      bytes = {kPrefix, 42, kPrefix, 55};
    }
    return bytes;
  }
  appendCode(bytes, static_cast<std::uint8_t>(release ? key->code + kRelease : key->code),
             key->extended);
  return bytes;
}

}  // namespace tangleburr::hosts
