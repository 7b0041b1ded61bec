/*
 * Checks how SDL key events become set-1 keyboard bytes. A table of scancodes and press codes
 * drives the first test, where withPrefix turns each row into the bytes expected of keyEventBytes.
 * Print Screen and Pause do not fit a table row, so they have whole sequences written out in a
 * test of their own. The last two tests look from the other side: scancodes that must yield no
 * bytes, then a sweep over SDL's scancode range for bytes that would pass for Escape or an arrow.
 * No test initialises SDL or leaves state for another.
 */
#include "hosts/window/keymap.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tangleburr::hosts {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A row holds the press code only. The release is worked out as the press code plus 128, which
// fits a byte because the codes here stay below 128; the highest is 93.
struct KeyCase {
  SDL_Scancode scancode;
  std::uint8_t code;
  // True for a key that sends 224 before its code, on release as well as on press.
  bool extended;
};

// Every key of a standard 105-key keyboard with its set-1 press code.
const KeyCase kStandardKeys[] = {
    {SDL_SCANCODE_ESCAPE, 1, false},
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
    {SDL_SCANCODE_SCROLLLOCK, 70, false},
    {SDL_SCANCODE_GRAVE, 41, false},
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
    {SDL_SCANCODE_CAPSLOCK, 58, false},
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
    {SDL_SCANCODE_BACKSLASH, 43, false},
    {SDL_SCANCODE_NONUSHASH, 43, false},
    {SDL_SCANCODE_LSHIFT, 42, false},
    {SDL_SCANCODE_NONUSBACKSLASH, 86, false},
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
    {SDL_SCANCODE_LCTRL, 29, false},
    {SDL_SCANCODE_LGUI, 91, true},
    {SDL_SCANCODE_LALT, 56, false},
    {SDL_SCANCODE_SPACE, 57, false},
    {SDL_SCANCODE_RALT, 56, true},
    {SDL_SCANCODE_RGUI, 92, true},
    {SDL_SCANCODE_APPLICATION, 93, true},
    {SDL_SCANCODE_RCTRL, 29, true},
    // The cursor block.
    {SDL_SCANCODE_INSERT, 82, true},
    {SDL_SCANCODE_HOME, 71, true},
    {SDL_SCANCODE_PAGEUP, 73, true},
    {SDL_SCANCODE_DELETE, 83, true},
    {SDL_SCANCODE_END, 79, true},
    {SDL_SCANCODE_PAGEDOWN, 81, true},
    {SDL_SCANCODE_UP, 72, true},
    {SDL_SCANCODE_LEFT, 75, true},
    {SDL_SCANCODE_DOWN, 80, true},
    {SDL_SCANCODE_RIGHT, 77, true},
    // The numeric keypad: 8 4 6 2 are the arrows' codes without the prefix.
    {SDL_SCANCODE_NUMLOCKCLEAR, 69, false},
    {SDL_SCANCODE_KP_DIVIDE, 53, true},
    {SDL_SCANCODE_KP_MULTIPLY, 55, false},
    {SDL_SCANCODE_KP_MINUS, 74, false},
    {SDL_SCANCODE_KP_7, 71, false},
    {SDL_SCANCODE_KP_8, 72, false},
    {SDL_SCANCODE_KP_9, 73, false},
    {SDL_SCANCODE_KP_PLUS, 78, false},
    {SDL_SCANCODE_KP_4, 75, false},
    {SDL_SCANCODE_KP_5, 76, false},
    {SDL_SCANCODE_KP_6, 77, false},
    {SDL_SCANCODE_KP_1, 79, false},
    {SDL_SCANCODE_KP_2, 80, false},
    {SDL_SCANCODE_KP_3, 81, false},
    {SDL_SCANCODE_KP_ENTER, 28, true},
    {SDL_SCANCODE_KP_0, 82, false},
    {SDL_SCANCODE_KP_PERIOD, 83, false},
};

// The prefix is all that tells some keys apart: code 72 becomes {224, 72} for Up and stays {72}
// for keypad 8.
Bytes withPrefix(bool extended, std::uint8_t code) {
  return extended ? Bytes{224, code} : Bytes{code};
}

TEST(KeyEventBytes, PressRepeatAndReleaseOfEveryStandardKey) {
  // Codes need not be unique across rows: backslash and the non-US hash key both send 43, so the
  // mapping cannot be turned round to find the scancode.
  for (const KeyCase& key : kStandardKeys) {
    SCOPED_TRACE(SDL_GetScancodeName(key.scancode));
    const Bytes press = withPrefix(key.extended, key.code);
    // Only the code gets the 128, never the prefix: Space goes from 57 to 185, and Up from {224,
    // 72} to {224, 200}. The sum is an int, hence the cast back to a byte.
    const Bytes release = withPrefix(key.extended, static_cast<std::uint8_t>(key.code + 128));
    EXPECT_EQ(keyEventBytes(key.scancode, KeyMotion::press, false), press);
    // A repeat sends the same bytes as a press, so whoever reads them cannot tell a held key from
    // one struck again.
    EXPECT_EQ(keyEventBytes(key.scancode, KeyMotion::repeat, false), press);
    EXPECT_EQ(keyEventBytes(key.scancode, KeyMotion::release, false), release);
    // Ctrl held changes nothing but Pause.
    EXPECT_EQ(keyEventBytes(key.scancode, KeyMotion::press, true), press);
  }
}

TEST(KeyEventBytes, KeysWithLongerSequences) {
  // Unlike a KeyCase, a row here spells out the full bytes for one motion, prefixes included,
  // because they do not follow from a single code.
  struct Case {
    const char* name;
    SDL_Scancode scancode;
    KeyMotion motion;
    bool ctrlHeld;
    Bytes bytes;
  };
  // Print Screen is two prefixed codes, 42 then 55, let go in the opposite order: 183 is 55 + 128
  // and 170 is 42 + 128. Pause sends its press (29, 69) and its release (157, 197) together when
  // it goes down, so its repeat and its real release send nothing. With Ctrl held it becomes
  // Break, again both halves at once: 70, then 198.
  const Case cases[] = {
      {"Print Screen press", SDL_SCANCODE_PRINTSCREEN, KeyMotion::press, false, {224, 42, 224, 55}},
      {"Print Screen release",
       SDL_SCANCODE_PRINTSCREEN,
       KeyMotion::release,
       false,
       {224, 183, 224, 170}},
      {"Pause press", SDL_SCANCODE_PAUSE, KeyMotion::press, false, {225, 29, 69, 225, 157, 197}},
      {"Pause repeat", SDL_SCANCODE_PAUSE, KeyMotion::repeat, false, {}},
      {"Pause release", SDL_SCANCODE_PAUSE, KeyMotion::release, false, {}},
      {"Break press", SDL_SCANCODE_PAUSE, KeyMotion::press, true, {224, 70, 224, 198}},
      {"Break release", SDL_SCANCODE_PAUSE, KeyMotion::release, true, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keyEventBytes(c.scancode, c.motion, c.ctrlHeld), c.bytes) << c.name;
  }
}

TEST(KeyEventBytes, UnknownScancodesSendNothing) {
  // Both ends of the scancode range are tried, the unknown key and the last value below
  // SDL_NUM_SCANCODES, along with named keys that have no row in the table above.
  for (const SDL_Scancode scancode :
       {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_F13, SDL_SCANCODE_KP_EQUALS, SDL_SCANCODE_MODE,
        static_cast<SDL_Scancode>(SDL_NUM_SCANCODES - 1)}) {
    EXPECT_TRUE(keyEventBytes(scancode, KeyMotion::press, false).empty())
        << SDL_GetScancodeName(scancode);
    // The two lookups must agree: a scancode without a set-1 key gives an empty optional here and
    // no bytes above.
    EXPECT_FALSE(setOneKey(scancode).has_value());
  }
}

// The game reacts to Escape and the arrows only; no other key may look like one to the latch,
// in any byte it sends.
TEST(KeyEventBytes, OnlyEscapeAndTheArrowsSendTheGamesCodes) {
  // The keypad's 8, 2, 4 and 6 belong here because they send the arrows' codes, only without the
  // prefix.
  const std::vector<SDL_Scancode> owners = {
      SDL_SCANCODE_ESCAPE, SDL_SCANCODE_UP,    SDL_SCANCODE_DOWN,
      SDL_SCANCODE_LEFT,   SDL_SCANCODE_RIGHT, SDL_SCANCODE_KP_8,
      SDL_SCANCODE_KP_2,   SDL_SCANCODE_KP_4,  SDL_SCANCODE_KP_6};
  // The press codes of Escape, Up, Left, Right and Down, in that order.
  const Bytes gameCodes = {1, 72, 75, 77, 80};
  // Going through the numbers rather than a list of names also covers a key that is mapped later.
  for (int value = 0; value < SDL_NUM_SCANCODES; ++value) {
    const auto scancode = static_cast<SDL_Scancode>(value);
    if (std::find(owners.begin(), owners.end(), scancode) != owners.end()) {
      continue;
    }
    for (const KeyMotion motion : {KeyMotion::press, KeyMotion::repeat, KeyMotion::release}) {
      for (const bool ctrl : {false, true}) {
        // Each byte is checked by itself, so a forbidden code in the middle of a longer sequence
        // such as Pause's is found too.
        for (const std::uint8_t byte : keyEventBytes(scancode, motion, ctrl)) {
          // The braces make the byte an int, so that a failure prints a number and not a
          // character.
          EXPECT_EQ(std::count(gameCodes.begin(), gameCodes.end(), byte), 0)
              << SDL_GetScancodeName(scancode) << " sends " << int{byte};
        }
      }
    }
  }
}

}  // namespace
}  // namespace tangleburr::hosts
