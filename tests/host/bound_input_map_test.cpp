// The input map that the player's bindings make: unbound, it is the host's own map for every key
// (so nothing that reaches the latch changes); bound, a key sends its action's key or is the
// host's action, and a default key given up sends nothing.

#include "live_host/bound_input_map.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace tangleburr::hosts {
namespace {

TEST(BoundInputMap, UnboundItIsTheHostsMapButForTheBoundHostKeys) {
  for (const InputMap& base : {InputMap::standard(), InputMap::window()}) {
    const InputMap bound = boundInputMap(Bindings(), base);
    for (std::size_t key = 0; key < InputMap::kKeys; ++key) {
      const Binding before = base.key(key, false, false);
      const Binding after = bound.key(key, false, false);
      if (after.isAction()) {
        continue;  // a host's key by default (F1, F2, F12, C): below
      }
      EXPECT_EQ(after, before) << kNamedKeys[key].name;
      EXPECT_EQ(bound.key(key, true, false), base.key(key, true, false)) << kNamedKeys[key].name;
      EXPECT_EQ(bound.key(key, false, true), base.key(key, false, true)) << kNamedKeys[key].name;
    }
  }
  const InputMap page = boundInputMap(Bindings(), InputMap::standard());
  const auto action = [&](const char* code) {
    return page.key(namedKeyIndex(code), false, false).action();
  };
  EXPECT_EQ(action("F11"), HostAction::fullScreen);
  EXPECT_EQ(action("F1"), HostAction::help);
  EXPECT_EQ(action("F12"), HostAction::screenshot);
  EXPECT_EQ(action("PrintScreen"), HostAction::screenshot);
  EXPECT_EQ(action("KeyC"), HostAction::clip);
  EXPECT_EQ(action("F2"), HostAction::controls);
  EXPECT_EQ(page.key(namedKeyIndex("Enter"), false, true).action(), HostAction::fullScreen);
}

TEST(BoundInputMap, BoundKeysSendTheirActionsKeyAndFreedOnesNothing) {
  struct Case {
    const char* binding;  // in --bind's form, with KeyboardEvent.codes, several apart by |
    const char* code;
    Binding sends;
  };
  const auto key = [](const char* code) { return Binding::toKey(namedKeyIndex(code)); };
  const std::vector<Case> cases = {
      {"up=KeyW", "KeyW", key("ArrowUp")},
      {"up=KeyW", "ArrowUp", Binding()},
      {"up=KeyW", "Numpad8", Binding()},
      {"up=KeyW,Numpad8", "Numpad8", key("Numpad8")},  // its own, as by default
      {"up=ArrowUp|down=ArrowDown,Numpad8", "Numpad8", key("ArrowDown")},
      {"escape=Space", "Space", key("Escape")},
      {"start=KeyS", "KeyS", key("Space")},
      {"pause=KeyP", "KeyP", key("Pause")},
      {"pause=KeyP", "Pause", Binding()},
      {"help=KeyH", "KeyH", Binding::toAction(HostAction::help)},
      {"quit=KeyQ", "KeyQ", Binding::toAction(HostAction::quit)},
      {"fullscreen=KeyF", "F11", Binding()},
  };
  for (const Case& c : cases) {
    std::vector<Bindings::Assignment> assignments;
    for (std::string_view rest = c.binding; !rest.empty();) {
      const auto bar = rest.find('|');
      const ParsedBinding parsed = parseBinding(rest.substr(0, bar), KeyNaming::page);
      ASSERT_TRUE(parsed.assignment) << c.binding;
      assignments.push_back(*parsed.assignment);
      rest = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
    }
    Bindings bindings;
    ASSERT_FALSE(bindings.assign(assignments, KeyNaming::page)) << c.binding;
    const InputMap map = boundInputMap(bindings, InputMap::standard());
    EXPECT_EQ(map.key(namedKeyIndex(c.code), false, false), c.sends) << c.binding << " " << c.code;
  }
}

TEST(BoundInputMap, TheGameActionAKeySends) {
  EXPECT_EQ(gameActionSentBy(namedKeyIndex("ArrowLeft")), Action::left);
  EXPECT_EQ(gameActionSentBy(namedKeyIndex("Numpad6")), Action::right);
  EXPECT_EQ(gameActionSentBy(namedKeyIndex("Escape")), Action::escape);
  EXPECT_EQ(gameActionSentBy(namedKeyIndex("KeyW")), std::nullopt);
}

// With the defaults, the window's own map and the Controls screen's keys and buttons; bound anew, a
// key, a button, a stick's way and a hat's direction each send the action's key, and the inputs the
// action had send nothing.
TEST(BoundInputMap, AControllersInputsAndAHostKeyAsTheyAreBound) {
  const InputMap window = InputMap::window();
  InputMap expected = window;
  expected.bindKey(namedKeyIndex("F2"), Chord::plain, Binding::toAction(HostAction::controls));
  expected.bindKey(namedKeyIndex("KeyC"), Chord::plain, Binding::toAction(HostAction::clip));
  expected.bindPad(PadInput::leftShoulder, Binding::toAction(HostAction::help));
  expected.bindPad(PadInput::rightShoulder, Binding::toAction(HostAction::controls));
  EXPECT_EQ(boundInputMap(Bindings(), window), expected);

  const Binding up = Binding::toKey(namedKeyIndex("ArrowUp"));
  struct Case {
    const char* what;
    Input bound;     // to up, in place of all of up's inputs
    PadInput entry;  // its map entry (other for a key)
  };
  const Case cases[] = {
      {"a key", Input::key(namedKeyIndex("KeyW")), PadInput::other},
      {"a button", Input::button(ControllerButton::guide), PadInput::guide},
      {"an axis", Input::axis(ControllerAxis::rightY, true), PadInput::rightStickUp},
      {"a hat's direction", Input::button(ControllerButton::dpadLeft), PadInput::dpadLeft},
      {"a trigger", Input::axis(ControllerAxis::rightTrigger, false), PadInput::rightTrigger},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bindings bindings;
    std::vector<Bindings::Assignment> assignments = {{Action::up, {c.bound}}};
    if (c.entry == PadInput::dpadLeft) {
      assignments.push_back(
          {Action::left,
           {Input::key(namedKeyIndex("ArrowLeft")), Input::key(namedKeyIndex("Numpad4"))}});
    }
    ASSERT_EQ(bindings.assign(assignments, KeyNaming::window), std::nullopt);
    const InputMap map = boundInputMap(bindings, window);
    const Binding got =
        c.entry == PadInput::other ? map.key(c.bound.id, false, false) : map.pad(c.entry);
    EXPECT_EQ(got, up);
    EXPECT_EQ(map.key(namedKeyIndex("ArrowUp"), false, false), Binding()) << "the old key";
    EXPECT_EQ(map.key(namedKeyIndex("Numpad8"), false, false), Binding());
    EXPECT_EQ(map.pad(PadInput::dpadUp), Binding());
    EXPECT_EQ(map.pad(PadInput::leftStickUp), Binding());
    EXPECT_EQ(map.key(namedKeyIndex("ArrowDown"), false, false),
              window.key(namedKeyIndex("ArrowDown"), false, false));
  }
  // A host action's input anew; the pace's chords stay.
  Bindings help;
  const Bindings::Assignment toH[] = {{Action::help, {Input::key(namedKeyIndex("KeyH"))}}};
  ASSERT_EQ(help.assign(toH, KeyNaming::window), std::nullopt);
  const InputMap map = boundInputMap(help, window);
  EXPECT_EQ(map.key(namedKeyIndex("KeyH"), false, false), Binding::toAction(HostAction::help));
  EXPECT_EQ(map.key(namedKeyIndex("F1"), false, false), Binding());
  EXPECT_EQ(map.key(namedKeyIndex("Minus"), true, false), Binding::toAction(HostAction::slower));
}

}  // namespace
}  // namespace tangleburr::hosts
