// The key table by standard position names, which the browser's KeyboardEvent.code gives as
// they are: each name once, and the bytes of the keys that the game reads.

#include "live_host/set_one_keys.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

namespace tangleburr::hosts {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(SetOneKeys, EveryNameOnce) {
  std::set<std::string_view> names;
  for (const NamedKey& key : kNamedKeys) {
    EXPECT_TRUE(names.insert(key.name).second) << key.name;
    EXPECT_NE(key.key.code, 0) << key.name;
  }
}

struct NamedCase {
  const char* name;
  Bytes press;
  Bytes release;
};

TEST(SetOneKeys, TheGamesKeysByName) {
  const NamedCase cases[] = {
      {"ArrowUp", {224, 72}, {224, 200}},
      {"ArrowRight", {224, 77}, {224, 205}},
      {"ArrowDown", {224, 80}, {224, 208}},
      {"ArrowLeft", {224, 75}, {224, 203}},
      {"Numpad8", {72}, {200}},
      {"Numpad6", {77}, {205}},
      {"Numpad2", {80}, {208}},
      {"Numpad4", {75}, {203}},
      {"Escape", {1}, {129}},
      {"Space", {57}, {185}},
      {"ShiftLeft", {42}, {170}},
      {"ControlRight", {224, 29}, {224, 157}},
      {"MetaLeft", {224, 91}, {224, 219}},
      {"OSLeft", {224, 91}, {224, 219}},
      {"NumpadEnter", {224, 28}, {224, 156}},
  };
  const auto namedKeyBytes = [](std::string_view name, KeyMotion motion, bool ctrlHeld) {
    const auto key = keyNamed(name);
    return key ? keyEventBytes(kNamedKeys[*key].key, motion, ctrlHeld) : Bytes{};
  };
  for (const NamedCase& c : cases) {
    EXPECT_EQ(namedKeyBytes(c.name, KeyMotion::press, false), c.press) << c.name;
    EXPECT_EQ(namedKeyBytes(c.name, KeyMotion::repeat, false), c.press) << c.name;
    EXPECT_EQ(namedKeyBytes(c.name, KeyMotion::release, false), c.release) << c.name;
  }
}

TEST(SetOneKeys, UnknownNamesAndTheLongSequences) {
  const auto namedKeyBytes = [](std::string_view name, KeyMotion motion, bool ctrlHeld) {
    const auto key = keyNamed(name);
    return key ? keyEventBytes(kNamedKeys[*key].key, motion, ctrlHeld) : Bytes{};
  };
  for (const char* name : {"", "Fn", "NumpadEqual", "arrowup", "Unidentified"}) {
    EXPECT_TRUE(namedKeyBytes(name, KeyMotion::press, false).empty()) << name;
  }
  EXPECT_EQ(namedKeyBytes("Pause", KeyMotion::press, false), (Bytes{225, 29, 69, 225, 157, 197}));
  EXPECT_EQ(namedKeyBytes("Pause", KeyMotion::press, true), (Bytes{224, 70, 224, 198}));
  EXPECT_TRUE(namedKeyBytes("Pause", KeyMotion::release, false).empty());
  EXPECT_EQ(namedKeyBytes("PrintScreen", KeyMotion::press, false), (Bytes{224, 42, 224, 55}));
  EXPECT_EQ(namedKeyBytes("PrintScreen", KeyMotion::release, false), (Bytes{224, 183, 224, 170}));
}

// What every key sends reads back as that key: the reader is the viewer's, the bytes the hosts'.
TEST(SetOneKeys, TheReaderReadsBackEveryKeysEvents) {
  for (const NamedKey& named : kNamedKeys) {
    for (const KeyMotion motion : {KeyMotion::press, KeyMotion::repeat, KeyMotion::release}) {
      SetOneReader reader;
      std::vector<SetOneEvent> events;
      for (const std::uint8_t byte : keyEventBytes(named.key, motion, false)) {
        if (const auto event = reader.feed(byte)) {
          events.push_back(*event);
        }
      }
      const bool press = motion != KeyMotion::release;
      if (named.key.sequence == KeySequence::pause) {
        const bool sent = motion == KeyMotion::press;  // it sends nothing on a repeat either
        ASSERT_EQ(events.size(), sent ? 1U : 0U) << named.name;
        if (sent) {
          EXPECT_TRUE(events[0].pause);
        }
        continue;
      }
      ASSERT_FALSE(events.empty()) << named.name;
      const SetOneEvent& last = named.key.sequence == KeySequence::printScreen && !press
                                    ? events.front()  // its fake Shift is released after it
                                    : events.back();
      EXPECT_EQ(last.code, named.key.code) << named.name;
      EXPECT_EQ(last.extended, named.key.extended) << named.name;
      EXPECT_EQ(last.press, press) << named.name;
      EXPECT_FALSE(last.pause) << named.name;
    }
  }
}

}  // namespace
}  // namespace tangleburr::hosts
