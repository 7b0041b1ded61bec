#pragma once
// A shared run link: a web address whose fragment holds a whole demo, so that the run travels in
// the link and no server ever sees it. The fragment is "#run=" and the demo file's text,
// compressed with raw DEFLATE (RFC 1951, no zlib or gzip wrapper) and written in URL-safe base64
// (RFC 4648 section 5: A-Z a-z 0-9 - _) without padding.

#include <optional>
#include <string>
#include <string_view>

#include "records/demo.h"

namespace tangleburr::records {

inline constexpr std::string_view kRunLinkMark = "#run=";

// The fragment for a demo file's text: "#run=...". Put the page's address in front of it.
std::string encodeRunLink(std::string_view demoText);

// True when a name given for a demo is a run link rather than a file: it holds "#run=".
bool isRunLink(std::string_view name);

// The demo that a run link holds (the whole address, or the fragment from "#run="), read as a
// demo file is read, as it inflates; only the text after "#run=" is looked at, up to the end or
// an "&" that begins another field. Throws DemoError naming `shownAs` ("the run link") for a link
// that is not base64, not raw DEFLATE, or not a good demo.
Demo readRunLink(std::string_view link);

// The demo text that a run link holds, whole, for a tool; throws as readRunLink does.
std::string runLinkText(std::string_view link);

}  // namespace tangleburr::records
