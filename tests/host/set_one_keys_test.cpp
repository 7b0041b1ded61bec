// The key table by standard position names, which the browser's KeyboardEvent.code gives as
// they are: each name once, and the bytes of the keys that the game reads.

#include "hosts/common/set_one_keys.h"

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
  for (const NamedCase& c : cases) {
    EXPECT_EQ(namedKeyBytes(c.name, KeyMotion::press, false), c.press) << c.name;
    EXPECT_EQ(namedKeyBytes(c.name, KeyMotion::repeat, false), c.press) << c.name;
    EXPECT_EQ(namedKeyBytes(c.name, KeyMotion::release, false), c.release) << c.name;
  }
}

TEST(SetOneKeys, UnknownNamesAndTheLongSequences) {
  for (const char* name : {"", "Fn", "NumpadEqual", "arrowup", "Unidentified"}) {
    EXPECT_TRUE(namedKeyBytes(name, KeyMotion::press, false).empty()) << name;
  }
  EXPECT_EQ(namedKeyBytes("Pause", KeyMotion::press, false), (Bytes{225, 29, 69, 225, 157, 197}));
  EXPECT_EQ(namedKeyBytes("Pause", KeyMotion::press, true), (Bytes{224, 70, 224, 198}));
  EXPECT_TRUE(namedKeyBytes("Pause", KeyMotion::release, false).empty());
  EXPECT_EQ(namedKeyBytes("PrintScreen", KeyMotion::press, false), (Bytes{224, 42, 224, 55}));
  EXPECT_EQ(namedKeyBytes("PrintScreen", KeyMotion::release, false), (Bytes{224, 183, 224, 170}));
}

}  // namespace
}  // namespace tangleburr::hosts
