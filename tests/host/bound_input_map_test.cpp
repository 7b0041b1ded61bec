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

}  // namespace
}  // namespace tangleburr::hosts
