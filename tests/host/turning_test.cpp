// Turning by two keys and by one switch: the arrows that a turn comes to from the heading that
// the last tick's trace line gives, held and released as the press that made them.

#include "live_host/turning.h"

#include <gtest/gtest.h>

#include <vector>

namespace tangleburr::hosts {
namespace {

TEST(Turning, TheHeadingComesFromATicksTraceLine) {
  EXPECT_EQ(headingOfTraceLine("tick 12 72 1 160 99 20 0 1 40 50 0badf00d\n"), Heading::up);
  EXPECT_EQ(headingOfTraceLine("tick 1 0 4 159 100 20 0 1 40 50 0badf00d"), Heading::left);
  EXPECT_EQ(headingOfTraceLine("game 1 40 50 0 0 0 0"), Heading::right);
  EXPECT_EQ(headingOfTraceLine("gamer 1"), std::nullopt);
  EXPECT_EQ(headingOfTraceLine("tick 1 0 5 159 100"), std::nullopt);
  EXPECT_EQ(headingOfTraceLine("tick 1 0 2.5 159"), std::nullopt);
  EXPECT_EQ(headingOfTraceLine("tick 1"), std::nullopt);
  for (const Turning turning : {Turning::absolute, Turning::twoKeys, Turning::oneSwitch}) {
    EXPECT_EQ(turningNamed(turningName(turning)), turning);
  }
  EXPECT_EQ(turningNamed("two_keys"), std::nullopt);
}

TEST(Turning, EachModeTurnsFromTheHeading) {
  struct Case {
    Turning turning;
    Action pressed;
    Heading heading;
    Action reaches;
  };
  const Case cases[] = {
      {Turning::absolute, Action::left, Heading::up, Action::left},
      {Turning::absolute, Action::right, Heading::down, Action::right},
      {Turning::twoKeys, Action::left, Heading::up, Action::left},
      {Turning::twoKeys, Action::left, Heading::left, Action::down},
      {Turning::twoKeys, Action::left, Heading::down, Action::right},
      {Turning::twoKeys, Action::left, Heading::right, Action::up},
      {Turning::twoKeys, Action::right, Heading::up, Action::right},
      {Turning::twoKeys, Action::right, Heading::right, Action::down},
      {Turning::twoKeys, Action::right, Heading::down, Action::left},
      {Turning::twoKeys, Action::right, Heading::left, Action::up},
      {Turning::twoKeys, Action::up, Heading::left, Action::up},  // up and down stay arrows
      {Turning::oneSwitch, Action::right, Heading::up, Action::right},
      {Turning::oneSwitch, Action::right, Heading::left, Action::up},
      {Turning::oneSwitch, Action::left, Heading::up, Action::left},
      {Turning::twoKeys, Action::escape, Heading::up, Action::escape},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(turnedAction(c.turning, c.pressed, c.heading), c.reaches)
        << turningName(c.turning) << " " << actionName(c.pressed) << " heading "
        << static_cast<int>(c.heading);
  }
}

// A press turns once: its repeats and its release are the arrow it became, even after the
// heading changed under it.
TEST(Turning, APressHoldsTheArrowItBecame) {
  Steering steering(Turning::twoKeys);
  steering.setHeading(Heading::right);
  EXPECT_EQ(steering.event({Action::right, true}, 0),
            (std::vector<ActionEvent>{{Action::down, true}}));
  steering.setHeading(Heading::down);
  EXPECT_EQ(steering.event({Action::right, true, true}, 30),
            (std::vector<ActionEvent>{{Action::down, true, true}}));
  EXPECT_EQ(steering.event({Action::right, false}, 60),
            (std::vector<ActionEvent>{{Action::down, false}}));
  EXPECT_EQ(steering.event({Action::right, true}, 90),
            (std::vector<ActionEvent>{{Action::left, true}}));
  EXPECT_EQ(steering.event({Action::escape, true}, 95),
            (std::vector<ActionEvent>{{Action::escape, true}}));
  EXPECT_EQ(steering.releaseAll(), (std::vector<ActionEvent>{{Action::left, false}}));
  EXPECT_TRUE(steering.event({Action::right, false}, 99).empty()) << "let go already";
  EXPECT_EQ(steering.nextDue(), std::nullopt) << "two keys have no long press";
}

TEST(Turning, OneSwitchHeldLongIsEscape) {
  Steering steering(Turning::oneSwitch);
  steering.setHeading(Heading::up);
  EXPECT_EQ(steering.event({Action::right, true}, 100),
            (std::vector<ActionEvent>{{Action::right, true}}));
  EXPECT_EQ(steering.nextDue(), 100 + Steering::kLongPress);
  EXPECT_TRUE(steering.advance(100 + Steering::kLongPress - 1).empty());
  // Escape's press alone: its release waits for the switch's, or one latch read would take
  // both and the game would see the release only.
  EXPECT_EQ(steering.advance(100 + Steering::kLongPress),
            (std::vector<ActionEvent>{{Action::escape, true}}));
  EXPECT_TRUE(steering.advance(5000).empty()) << "once per press";
  EXPECT_EQ(steering.event({Action::right, true}, 5500),
            (std::vector<ActionEvent>{{Action::right, true, true}}))
      << "a repeat is no new press";
  EXPECT_TRUE(steering.advance(5800).empty());
  EXPECT_EQ(steering.event({Action::right, false}, 6000),
            (std::vector<ActionEvent>{{Action::right, false}, {Action::escape, false}}));
  // A short press is a turn only.
  steering.setHeading(Heading::right);
  EXPECT_EQ(steering.event({Action::right, true}, 7000),
            (std::vector<ActionEvent>{{Action::down, true}}));
  EXPECT_EQ(steering.event({Action::right, false}, 7200),
            (std::vector<ActionEvent>{{Action::down, false}}));
  EXPECT_TRUE(steering.advance(9000).empty());
  // The left key is no switch: an arrow as ever.
  EXPECT_EQ(steering.event({Action::left, true}, 9100),
            (std::vector<ActionEvent>{{Action::left, true}}));
  // Another mode lets go of what the switch held, its long press's Escape too.
  EXPECT_EQ(steering.event({Action::right, true}, 9200),
            (std::vector<ActionEvent>{{Action::down, true}}));
  EXPECT_EQ(steering.advance(9200 + Steering::kLongPress),
            (std::vector<ActionEvent>{{Action::escape, true}}));
  EXPECT_EQ(steering.setTurning(Turning::absolute),
            (std::vector<ActionEvent>{{Action::down, false}, {Action::escape, false}}));
  EXPECT_EQ(steering.nextDue(), std::nullopt);
}

// On the bytes that go to the latch: an arrow that the mode turns, the cursor block's or the
// keypad's, becomes the arrow of the turn; every other key's bytes go on as they came.
TEST(Turning, TheBytesOfATurnAreTheArrowItComesTo) {
  using Bytes = std::vector<std::uint8_t>;
  TurningBytes absolute;
  const Bytes keypadLeft = {75};
  EXPECT_EQ(absolute.feed(keypadLeft, 0), keypadLeft);

  TurningBytes two(Turning::twoKeys);
  two.setHeading(Heading::up);
  EXPECT_EQ(two.feed({0xE0, 75}, 0), (Bytes{0xE0, 75}));  // left of up is left
  two.setHeading(Heading::left);
  EXPECT_EQ(two.feed({0xE0, 75}, 10), (Bytes{0xE0, 75})) << "a repeat of the arrow it became";
  EXPECT_EQ(two.feed({0xE0, 75 + 128}, 20), (Bytes{0xE0, 75 + 128}));
  EXPECT_EQ(two.feed({75}, 30), (Bytes{0xE0, 80}));  // the keypad's 4: left of left is down
  EXPECT_EQ(two.feed({75 + 128}, 40), (Bytes{0xE0, 80 + 128}));
  EXPECT_EQ(two.feed({0xE0, 77}, 50), (Bytes{0xE0, 72}));  // right of left is up
  EXPECT_EQ(two.feed({72}, 60), (Bytes{72})) << "up stays the keypad's 8";
  EXPECT_EQ(two.feed({57, 185, 1}, 70), (Bytes{57, 185, 1}));
  const Bytes pause = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
  EXPECT_EQ(two.feed(pause, 80), pause);
  EXPECT_EQ(two.feed({0xE0, 77 + 128}, 90), (Bytes{0xE0, 72 + 128}));
  EXPECT_EQ(two.setTurning(Turning::absolute), Bytes{});

  TurningBytes one(Turning::oneSwitch);
  one.setHeading(Heading::down);
  EXPECT_EQ(one.feed({0xE0, 77}, 1000), (Bytes{0xE0, 75}));  // clockwise of down is left
  EXPECT_EQ(one.nextDue(), 1000 + Steering::kLongPress);
  EXPECT_EQ(one.advance(2000), (Bytes{1})) << "Escape's release comes with the switch's";
  EXPECT_EQ(one.feed({0xE0, 77 + 128}, 2100), (Bytes{0xE0, 75 + 128, 129}));
  EXPECT_EQ(one.feed({0xE0, 75}, 2200), (Bytes{0xE0, 75})) << "left is no switch";
}

}  // namespace
}  // namespace tangleburr::hosts
