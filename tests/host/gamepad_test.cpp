#include "live_host/gamepad.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <variant>
#include <vector>

namespace tangleburr::hosts {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Press {
  PadButton button;
  bool down;
};
struct Move {
  PadAxis axis;
  int value;
};
struct Unplug {};
using Input = std::variant<Press, Move, Unplug>;

struct Step {
  Input input;
  Bytes sent;
};

const Bytes kUp = {0xE0, 0x48};
const Bytes kUpRelease = {0xE0, 0xC8};
const Bytes kDown = {0xE0, 0x50};
const Bytes kDownRelease = {0xE0, 0xD0};
const Bytes kLeft = {0xE0, 0x4B};
const Bytes kLeftRelease = {0xE0, 0xCB};
const Bytes kRight = {0xE0, 0x4D};
const Bytes kRightRelease = {0xE0, 0xCD};

Bytes operator+(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

Bytes feed(GamepadKeys& pad, const Input& input) {
  if (const auto* press = std::get_if<Press>(&input)) {
    return pad.button(press->button, press->down);
  }
  if (const auto* move = std::get_if<Move>(&input)) {
    return pad.axis(move->axis, move->value);
  }
  return pad.releaseAll();
}

struct Scenario {
  const char* what;
  std::vector<Step> steps;
};

TEST(GamepadKeys, ScenariosGiveTheKeyboardsBytes) {
  const Scenario scenarios[] = {
      {"the d-pad gives the cursor block's arrows",
       {{Press{PadButton::dpadUp, true}, kUp},
        {Press{PadButton::dpadUp, false}, kUpRelease},
        {Press{PadButton::dpadLeft, true}, kLeft},
        {Press{PadButton::dpadLeft, false}, kLeftRelease},
        {Press{PadButton::dpadDown, true}, kDown},
        {Press{PadButton::dpadDown, false}, kDownRelease},
        {Press{PadButton::dpadRight, true}, kRight},
        {Press{PadButton::dpadRight, false}, kRightRelease}}},
      {"one direction at a time: the newest wins, the older comes back",
       {{Press{PadButton::dpadUp, true}, kUp},
        {Press{PadButton::dpadLeft, true}, kUpRelease + kLeft},
        {Press{PadButton::dpadLeft, false}, kLeftRelease + kUp},
        {Press{PadButton::dpadUp, false}, kUpRelease}}},
      {"an older direction let go meanwhile sends nothing",
       {{Press{PadButton::dpadUp, true}, kUp},
        {Press{PadButton::dpadRight, true}, kUpRelease + kRight},
        {Press{PadButton::dpadUp, false}, {}},
        {Press{PadButton::dpadRight, false}, kRightRelease}}},
      {"the stick has a dead zone and takes the leading axis",
       {{Move{PadAxis::leftX, 8000}, {}},
        {Move{PadAxis::leftX, 20000}, kRight},
        {Move{PadAxis::leftY, -15000}, {}},  // still behind across
        {Move{PadAxis::leftY, -26000}, kRightRelease + kUp},
        {Move{PadAxis::leftX, 0}, {}},
        {Move{PadAxis::leftY, 32767}, kUpRelease + kDown},
        {Move{PadAxis::leftY, 10000}, {}},  // inside the dead zone for a new one, not for it
        {Move{PadAxis::leftY, 5000}, kDownRelease}}},
      {"the stick near a diagonal does not flip back and forth",
       {{Move{PadAxis::leftX, -20000}, kLeft},
        {Move{PadAxis::leftY, 21000}, {}},
        {Move{PadAxis::leftY, 24000}, {}},
        {Move{PadAxis::leftY, 26000}, kLeftRelease + kDown},
        {Move{PadAxis::leftY, 22000}, {}},
        {Move{PadAxis::leftX, -32768}, kDownRelease + kLeft}}},
      {"the stick and the d-pad together",
       {{Press{PadButton::dpadUp, true}, kUp},
        {Move{PadAxis::leftX, 30000}, kUpRelease + kRight},
        {Move{PadAxis::leftX, 0}, kRightRelease + kUp},
        {Press{PadButton::dpadUp, false}, kUpRelease}}},
      {"face buttons are one Space key, Back is Escape",
       {{Press{PadButton::south, true}, {57}},
        {Press{PadButton::east, true}, {}},
        {Press{PadButton::south, false}, {}},
        {Press{PadButton::east, false}, {185}},
        {Press{PadButton::north, true}, {57}},
        {Press{PadButton::north, false}, {185}},
        {Press{PadButton::back, true}, {1}},
        {Press{PadButton::back, true}, {}},
        {Press{PadButton::back, false}, {129}},
        {Press{PadButton::back, false}, {}}}},
      {"Start is the Pause key, which sends no release",
       {{Press{PadButton::start, true}, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
        {Press{PadButton::start, false}, {}}}},
      {"other buttons and axes send nothing",
       {{Press{PadButton::other, true}, {}},
        {Move{PadAxis::other, 32767}, {}},
        {Press{PadButton::other, false}, {}}}},
      {"unplugged: everything held comes up",
       {{Press{PadButton::dpadLeft, true}, kLeft},
        {Press{PadButton::west, true}, {57}},
        {Press{PadButton::back, true}, {1}},
        {Unplug{}, kLeftRelease + Bytes{185, 129}},
        {Unplug{}, {}},
        {Press{PadButton::dpadLeft, false}, {}},
        {Press{PadButton::west, false}, {}}}},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.what);
    GamepadKeys pad;
    int number = 0;
    for (const Step& step : scenario.steps) {
      ++number;
      EXPECT_EQ(feed(pad, step.input), step.sent) << "step " << number;
    }
  }
}

// Each kind of controller input bound elsewhere: its new key's bytes (or its action) come, the
// key it had by default no longer does; an input held across a change of the map lets go of what
// it pressed.
TEST(GamepadKeys, BindingsOfEachKind) {
  InputMap map = InputMap::standard();
  const Binding escape = Binding::toKey(namedKeyIndex("Escape"));
  const Binding keyW = Binding::toKey(namedKeyIndex("KeyW"));
  const Binding up = Binding::toKey(namedKeyIndex("ArrowUp"));
  map.bindPad(PadButton::south, escape);          // a button
  map.bindPad(PadButton::back, Binding());        // a button bound to nothing
  map.bindPad(PadButton::dpadUp, keyW);           // a d-pad direction (SDL's hat)
  map.bindPad(PadInput::leftStickDown, up);       // a stick's direction
  map.bindPad(PadInput::rightStickLeft, escape);  // the other stick
  map.bindPad(PadInput::leftTrigger, keyW);       // a trigger, with the d-pad's key
  map.bindPad(PadButton::north, Binding::toAction(HostAction::help));
  const Scenario scenarios[] = {
      {"a button and a button bound to nothing",
       {{Press{PadButton::south, true}, {1}},
        {Press{PadButton::back, true}, {}},
        {Press{PadButton::south, false}, {129}},
        {Press{PadButton::back, false}, {}},
        {Press{PadButton::east, true}, {57}},
        {Press{PadButton::east, false}, {185}}}},
      {"the d-pad and a trigger hold one key between them",
       {{Press{PadButton::dpadUp, true}, {17}},
        {Move{PadAxis::leftTrigger, 20000}, {}},
        {Press{PadButton::dpadUp, false}, {}},
        {Move{PadAxis::leftTrigger, 10000}, {}},  // still down above kStickLeave
        {Move{PadAxis::leftTrigger, 0}, {145}}}},
      {"a stick's direction bound to another arrow, the other stick to Escape",
       {{Move{PadAxis::leftY, 30000}, kUp},
        {Move{PadAxis::leftY, 0}, kUpRelease},
        {Move{PadAxis::rightX, -30000}, {1}},
        {Move{PadAxis::rightX, 0}, {129}}}},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.what);
    GamepadKeys pad(map);
    int number = 0;
    for (const Step& step : scenario.steps) {
      ++number;
      EXPECT_EQ(feed(pad, step.input), step.sent) << "step " << number;
    }
    EXPECT_TRUE(pad.takeActions().empty());
  }

  GamepadKeys pad(map);
  EXPECT_EQ(pad.button(PadButton::north, true), Bytes{});
  EXPECT_EQ(pad.takeActions(), std::vector<HostAction>{HostAction::help});
  EXPECT_EQ(pad.button(PadButton::north, false), Bytes{});
  EXPECT_TRUE(pad.takeActions().empty());
  EXPECT_EQ(pad.button(PadButton::south, true), Bytes{1});
  map.bindPad(PadButton::south, Binding::toKey(namedKeyIndex("Space")));
  EXPECT_EQ(pad.button(PadButton::south, false), Bytes{129});
  EXPECT_EQ(pad.button(PadButton::south, true), Bytes{57});
  EXPECT_EQ(pad.releaseAll(), Bytes{185});
}

}  // namespace
}  // namespace tangleburr::hosts
