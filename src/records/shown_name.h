#pragma once
// A file name as a message shows it: on one line, with nothing a terminal would act on.

#include <string>
#include <string_view>

namespace tangleburr::records {

// `name` with every control character (C0, DEL and the C1 range), every byte that is not part of
// valid UTF-8, and the backslash written as a C escape (\n, \t, \x1b, \\); everything else,
// other scripts included, as it is.
std::string shownName(std::string_view name);

}  // namespace tangleburr::records
