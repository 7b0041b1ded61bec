#pragma once
// A file name as a message shows it: on one line, with nothing a terminal would act on.

#include <string>
#include <string_view>

namespace tangleburr::records {

// `name` as it is (backslashes, quotes and other scripts included) when it holds no control
// character (C0, DEL, the C1 range, a bidirectional control) nor any byte that is not part of
// valid UTF-8, and does not begin with '"'. Otherwise in double quotes, with those written as C
// escapes (\n, \t, \x1b) and the backslash and the double quote escaped (\\, \"): a shown
// name that begins with '"' is always the quoted form, so each shown form has one name behind it.
std::string shownName(std::string_view name);

}  // namespace tangleburr::records
