// A name as messages show it: as it is when nothing in it can reach a terminal as a control, a
// quoted C string otherwise; either way one line, and one name behind each shown form.

#include "records/shown_name.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tangleburr::records {
namespace {

TEST(ShownName, PlainNamesAsTheyAreAndOthersQuotedWithEscapes) {
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"", ""},
      {"runs/first.demo", "runs/first.demo"},
      {"C:\\Users\\x\\run.demo", "C:\\Users\\x\\run.demo"},
      {"\\\\.\\pipe\\demo", "\\\\.\\pipe\\demo"},
      {"it's \"the\" demo", "it's \"the\" demo"},
      {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac"},
      {"\"quoted\"", "\"\\\"quoted\\\"\""},
      {"no\nsuch", "\"no\\nsuch\""},
      {"C:\\runs\\new\x01", "\"C:\\\\runs\\\\new\\x01\""},
      {"a\tb\rc\x7f", "\"a\\tb\\rc\\x7f\""},
      {"\x1b]0;title\a", "\"\\x1b]0;title\\x07\""},
      {"caf\xc3\xa9\x9b", "\"caf\xc3\xa9\\x9b\""},
      {"\xc2\x9b", "\"\\xc2\\x9b\""},                       // a C1 control
      {"a\xe2\x80\xae.demo", "\"a\\xe2\\x80\\xae.demo\""},  // a right-to-left override
      {"\xc0\xaf", "\"\\xc0\\xaf\""},                       // an overlong '/'
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(shownName(c.name), c.shown);
  }
}

// Names that a backslash left as it is could confuse are shown apart (the command line's fuzzer
// reads shown names back).
TEST(ShownName, NamesThatLookAlikeAreShownApart) {
  const std::string names[] = {"a\\nb", "a\nb", "\"a\\nb\"", "\"a\nb\"", "a\\x01", "a\x01",
                               "\"",    "\"\"", "\\",        "\\\"",     "x\\",    ""};
  std::map<std::string, std::string> nameBehind;
  for (const std::string& name : names) {
    const auto [earlier, first] = nameBehind.emplace(shownName(name), name);
    EXPECT_TRUE(first) << "'" << name << "' and '" << earlier->second << "' both show as "
                       << earlier->first;
  }
}

}  // namespace
}  // namespace tangleburr::records
