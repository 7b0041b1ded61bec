// The player's bindings without a window: names, defaults, what a key sends, refusals, the
// --bind form; the window's key names against SDL's own.

#include "live_host/bindings.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/window/keymap.h"
#include "live_host/set_one_keys.h"

namespace tangleburr::hosts {
namespace {

// Builds the expected Input straight from the key table's index for a KeyboardEvent.code name, so
// what the tests expect does not pass through inputNamed, which they check. Write page-style names
// here ("KeyW", "Numpad8") even where a test itself works in the window's naming.
Input key(std::string_view code) { return Input::key(namedKeyIndex(code)); }

// Each row is read in its naming and, if read, written back in the same naming. The two texts may
// differ, since reading is looser than writing: "w" comes back as "W", and "ArrowLeft" read for
// the window comes back as "Left".
TEST(Bindings, NamesReadBackInBothNamings) {
  struct Case {
    std::string_view name;
    KeyNaming naming;
    // Empty for a name that must be refused; shownAs is then not looked at.
    std::optional<Input> input;
    std::string shownAs;  // in the same naming
  };
  // The rows pin how strict each naming is. The window ignores case and takes the page's codes
  // too, while the page refuses "keyw"; controller names ignore case, as "PAD:DPUP" shows. A stick
  // needs a trailing - or +, a trigger takes no minus, and a doubled space inside a name is not
  // forgiven.
  const Case cases[] = {
      {"W", KeyNaming::window, key("KeyW"), "W"},
      {"w", KeyNaming::window, key("KeyW"), "W"},
      {"Keypad 8", KeyNaming::window, key("Numpad8"), "Keypad 8"},
      {"keypad 8", KeyNaming::window, key("Numpad8"), "Keypad 8"},
      {"Left", KeyNaming::window, key("ArrowLeft"), "Left"},
      {"Return", KeyNaming::window, key("Enter"), "Return"},
      {"#", KeyNaming::window, key("Backslash"), "\\"},
      {"ArrowLeft", KeyNaming::window, key("ArrowLeft"), "Left"},  // the page's names too
      {"IntlBackslash", KeyNaming::window, key("IntlBackslash"), "IntlBackslash"},
      {"KeyW", KeyNaming::page, key("KeyW"), "KeyW"},
      {"Numpad8", KeyNaming::page, key("Numpad8"), "Numpad8"},
      {"W", KeyNaming::page, std::nullopt, ""},  // the page goes by KeyboardEvent.code only
      {"keyw", KeyNaming::page, std::nullopt, ""},
      {"pad:a", KeyNaming::window, Input::button(ControllerButton::a), "pad:a"},
      {"PAD:DPUP", KeyNaming::page, Input::button(ControllerButton::dpadUp), "pad:dpup"},
      {"pad:leftx-", KeyNaming::window, Input::axis(ControllerAxis::leftX, true), "pad:leftx-"},
      {"pad:righty+", KeyNaming::window, Input::axis(ControllerAxis::rightY, false), "pad:righty+"},
      {"pad:lefttrigger", KeyNaming::window, Input::axis(ControllerAxis::leftTrigger, false),
       "pad:lefttrigger"},
      {"pad:leftx", KeyNaming::window, std::nullopt, ""},  // a stick needs its way
      {"pad:lefttrigger-", KeyNaming::window, std::nullopt, ""},
      {"pad:", KeyNaming::window, std::nullopt, ""},
      {"pad:jump", KeyNaming::window, std::nullopt, ""},
      {"", KeyNaming::window, std::nullopt, ""},
      {"Keypad  8", KeyNaming::window, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const auto input = inputNamed(c.name, c.naming);
    EXPECT_EQ(input, c.input);
    // A refused name has no input to write back, so the dereference must stay behind this check.
    if (input) {
      EXPECT_EQ(inputName(*input, c.naming), c.shownAs);
    }
  }
}

// The window names keys as SDL does: each of SDL's names for a key of the table reads back as
// that key, and each key's shown name is SDL's name of a scancode of it.
TEST(Bindings, WindowNamesAreSdlsScancodeNames) {
  // Starts past SDL_SCANCODE_UNKNOWN and stops before SDL_NUM_SCANCODES, which is the size of the
  // range and not a key.
  for (int code = SDL_SCANCODE_UNKNOWN + 1; code < SDL_NUM_SCANCODES; ++code) {
    const auto scancode = static_cast<SDL_Scancode>(code);
    const auto index = keyIndex(scancode);
    const std::string name = SDL_GetScancodeName(scancode);
    // SDL gives an empty name for a scancode it has no name for, and some scancodes have no key in
    // the table. Neither can make the round trip, and index may be dereferenced below only because
    // of this check.
    if (!index || name.empty()) {
      continue;
    }
    SCOPED_TRACE(name);
    EXPECT_EQ(inputNamed(name, KeyNaming::window), Input::key(*index));
    const std::string shown = inputName(Input::key(*index), KeyNaming::window);
    // Compares keys and not texts, because two scancodes can share one key of the table: SDL's "#"
    // reads as Backslash, whose shown name is "\". Going back through SDL still has to land on the
    // same index.
    EXPECT_EQ(keyIndex(SDL_GetScancodeFromName(shown.c_str())), index) << shown;
  }
}

// Two kinds of route matter here: a key bound to an action, and a key that no action has by
// default, which is routed as its own.
TEST(Bindings, DefaultsRouteKeysAsBefore) {
  const Bindings bindings;
  struct Case {
    std::string_view code;
    KeyRoute::Kind kind;
    // Only a filler in the rows of kind own, where the action is not compared.
    Action action;
  };
  const Case cases[] = {
      {"ArrowUp", KeyRoute::Kind::action, Action::up},
      {"Numpad8", KeyRoute::Kind::action, Action::up},
      {"Numpad4", KeyRoute::Kind::action, Action::left},
      {"Escape", KeyRoute::Kind::action, Action::escape},
      {"Pause", KeyRoute::Kind::action, Action::pause},
      {"F1", KeyRoute::Kind::action, Action::help},
      {"PrintScreen", KeyRoute::Kind::action, Action::screenshot},
      {"KeyW", KeyRoute::Kind::own, Action::up},
      {"Space", KeyRoute::Kind::own, Action::up},  // the keyboard's any key is any key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code));
    const KeyRoute route = bindings.routeOfKey(namedKeyIndex(c.code));
    EXPECT_EQ(route.kind, c.kind);
    if (route.kind == KeyRoute::Kind::action) {
      EXPECT_EQ(route.action, c.action);
    }
  }
  // Runs over the full list of actions, so a new action is checked for a name that reads back
  // without a row being added here.
  for (const Action action : allActions()) {
    EXPECT_TRUE(bindings.isDefault(action));
    EXPECT_EQ(actionNamed(actionName(action)), action);
  }
  EXPECT_EQ(bindings.actionOf(Input::button(ControllerButton::back)), Action::escape);
  // The flag picks the stick's negative half: false is down here, while true on the same axis
  // belongs to up.
  EXPECT_EQ(bindings.actionOf(Input::axis(ControllerAxis::leftY, false)), Action::down);
  EXPECT_EQ(bindings.actionOf(Input::button(ControllerButton::guide)), std::nullopt);
}

// A bound key sends its action's key; the action's old keys, nobody's now, send nothing.
TEST(Bindings, ABoundKeySendsItsActionsBytesAndTheOldKeyNothing) {
  Bindings bindings;
  // An assignment states an action's whole list and adds nothing to the old one. Left therefore
  // names Numpad4 again to keep it, while up loses both ArrowUp and Numpad8.
  const Bindings::Assignment wasd[] = {{Action::up, {key("KeyW")}},
                                       {Action::left, {key("KeyA"), key("Numpad4")}}};
  ASSERT_EQ(bindings.assign(wasd, KeyNaming::window), std::nullopt);
  const KeyRoute w = bindings.routeOfKey(namedKeyIndex("KeyW"));
  EXPECT_EQ(w.kind, KeyRoute::Kind::action);
  EXPECT_EQ(actionEventBytes({w.action, true}), (std::vector<std::uint8_t>{0xE0, 72}));
  // The release code is the press code with its high bit set: 72 + 128 = 200.
  EXPECT_EQ(actionEventBytes({w.action, false}), (std::vector<std::uint8_t>{0xE0, 200}));
  // Silent differs from own: KeyW, which had no action by default, was routed as own, but a key
  // taken from its action must not fall back to sending its old bytes.
  EXPECT_EQ(bindings.routeOfKey(namedKeyIndex("ArrowUp")).kind, KeyRoute::Kind::silent);
  EXPECT_EQ(bindings.routeOfKey(namedKeyIndex("Numpad8")).kind, KeyRoute::Kind::silent);
  EXPECT_EQ(bindings.routeOfKey(namedKeyIndex("Numpad4")).action, Action::left);
  EXPECT_FALSE(bindings.isDefault(Action::up));
  EXPECT_TRUE(bindings.isDefault(Action::down));
  // The Pause key's sequence on its press and nothing on its release, as the keyboard sends it.
  EXPECT_EQ(actionEventBytes({Action::pause, true}),
            (std::vector<std::uint8_t>{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}));
  // The press has already sent the release codes: 0x9D and 0xC5 are 0x1D and 0x45 with the high
  // bit set.
  EXPECT_TRUE(actionEventBytes({Action::pause, false}).empty());
  // Quit has no key behind it, so even its press yields no bytes.
  EXPECT_TRUE(actionEventBytes({Action::quit, true}).empty());
  bindings.reset();
  EXPECT_EQ(bindings, Bindings());
}

TEST(Bindings, RefusesAnInputTwiceOrAnActionLeftWithout) {
  struct Case {
    const char* what;
    std::vector<Bindings::Assignment> assignments;
    std::optional<std::string> refusal;
  };
  // The swap passes because the assignments are judged together: taken one by one, the first would
  // leave ArrowDown bound to both up and down. Quit may end up with no input, while help may not.
  const Case cases[] = {
      {"another action's key",
       {{Action::up, {key("ArrowLeft")}}},
       "Left is bound to both up and left"},
      {"one key twice", {{Action::up, {key("KeyW"), key("KeyW")}}}, "W is given twice for up"},
      {"nothing left", {{Action::help, {}}}, "help would have no key left"},
      {"quit needs none", {{Action::quit, {}}}, std::nullopt},
      {"a swap given whole",
       {{Action::up, {key("ArrowDown")}}, {Action::down, {key("ArrowUp")}}},
       std::nullopt},
      {"a controller's input twice",
       {{Action::start, {Input::button(ControllerButton::back)}}},
       "pad:back is bound to both escape and start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh for each row, so that after a refusal the bindings can be compared with the defaults.
    Bindings bindings;
    EXPECT_EQ(bindings.assign(c.assignments, KeyNaming::window), c.refusal);
    if (c.refusal) {
      EXPECT_EQ(bindings, Bindings()) << "a refusal changes nothing";
    }
  }
}

// Unlike assign, which refuses an input that another action holds, add moves it over, unless that
// would leave the other action without a key.
TEST(Bindings, AddAndReplaceTakeTheInputFromItsAction) {
  Bindings bindings;
  // Enter to escape: nobody's before.
  ASSERT_EQ(bindings.add(Action::escape, key("Enter"), KeyNaming::page), std::nullopt);
  EXPECT_EQ(bindings.actionOf(key("Enter")), Action::escape);
  // Adding keeps what the action had, so escape now answers to both keys.
  EXPECT_EQ(bindings.actionOf(key("Escape")), Action::escape);
  // F11 is full screen's only key: taking it would leave full screen without one.
  EXPECT_EQ(bindings.add(Action::help, key("F11"), KeyNaming::page),
            "fullscreen would have no key left");
  // Numpad8 moves from up to down; up keeps its others.
  ASSERT_EQ(bindings.add(Action::down, key("Numpad8"), KeyNaming::page), std::nullopt);
  EXPECT_EQ(bindings.actionOf(key("Numpad8")), Action::down);
  EXPECT_EQ(bindings.actionOf(key("ArrowUp")), Action::up);
  // A key in place of up's keys: the controller's stay.
  ASSERT_EQ(bindings.replaceKind(Action::up, key("KeyI"), KeyNaming::window), std::nullopt);
  // The order counts in this comparison: inputs that stay keep their places and the new one goes
  // last. ArrowUp was replaced just now, and Numpad8 had already gone to down.
  EXPECT_EQ(bindings.inputs(Action::up),
            (std::vector<Input>{Input::button(ControllerButton::dpadUp),
                                Input::axis(ControllerAxis::leftY, true), key("KeyI")}));
  // A button in place of up's controller inputs: the keys stay.
  ASSERT_EQ(bindings.replaceKind(Action::up, Input::button(ControllerButton::y), KeyNaming::window),
            std::nullopt);
  EXPECT_EQ(bindings.inputs(Action::up),
            (std::vector<Input>{key("KeyI"), Input::button(ControllerButton::y)}));
  EXPECT_EQ(bindings.actionOf(Input::button(ControllerButton::y)), Action::up);
}

// Follows each text through parse, assign, format and parse again, so what is written must be
// readable as the same binding.
TEST(Bindings, TheBindFormReadsAndWritesBack) {
  struct Case {
    std::string_view text;
    std::string error;  // empty: read
    std::string written = {};
  };
  // Spaces around names and separators are dropped. An empty list, as in "quit=", can be read, but
  // an empty entry after a comma is an error. A comma key is written as "Comma", since the sign
  // itself separates names.
  const Case cases[] = {
      {"up=W", "", "up=W"},
      {"up = W , Keypad 8,pad:dpup", "", "up=W,Keypad 8,pad:dpup"},
      {"left=Comma,NumpadComma", "", "left=Comma,NumpadComma"},  // no comma in a name written
      {"quit=", "", "quit="},
      {"quit=pad:guide", "", "quit=pad:guide"},
      {"up", "'up' is not ACTION=KEY[,KEY]..."},
      {"jump=W", "no action is named 'jump'"},
      {"up=W,", "up is given an empty key"},
      {"up=Wubble", "no key or controller input is named 'Wubble'"},
      {"up=pad:leftx", "no key or controller input is named 'pad:leftx'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const ParsedBinding parsed = parseBinding(c.text, KeyNaming::window);
    EXPECT_EQ(parsed.error, c.error);
    EXPECT_EQ(parsed.assignment.has_value(), c.error.empty());
    if (parsed.assignment) {
      Bindings bindings;
      // Applied over the defaults, so a row that should be read must not use an input that another
      // action holds by default, or assign refuses it.
      ASSERT_EQ(bindings.assign({&*parsed.assignment, 1}, KeyNaming::window), std::nullopt);
      const std::string written =
          formatBinding(bindings, parsed.assignment->action, KeyNaming::window);
      EXPECT_EQ(written, c.written);
      const ParsedBinding again = parseBinding(written, KeyNaming::window);
      ASSERT_TRUE(again.assignment) << again.error;
      // Compares the inputs in their order, not the texts, which may differ in spacing.
      EXPECT_EQ(again.assignment->inputs, parsed.assignment->inputs);
    }
  }
  // The list for display puts a space after each comma, which the --bind form leaves out.
  EXPECT_EQ(inputList(Bindings(), Action::up, KeyNaming::window),
            "Up, Keypad 8, pad:dpup, pad:lefty-");
}

}  // namespace
}  // namespace tangleburr::hosts
