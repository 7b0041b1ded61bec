#pragma once
// Takes arbitrary bytes as a run link, the way the link fuzzer and its regression runner both do.

#include <string_view>

namespace tangleburr::fuzz {

// The first byte says how the rest is taken: 0 as a link's text (its fragment, escapes and
// base64), 1 as the raw DEFLATE data of a link (put into base64 after "#run="), 2 as a demo's
// text made into a link. A link that is refused must be refused with a DemoError whose link
// fault is one line of printable text; a demo's text made into a link must come back whole and
// read as the same demo, or be refused in the words of the demo file (under the link's name).
// Throws std::logic_error when a check breaks.
void checkLink(std::string_view bytes);

}  // namespace tangleburr::fuzz
