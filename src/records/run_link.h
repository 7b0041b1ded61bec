#pragma once
// A shared run link: a web address whose fragment holds a whole demo, so that the run travels in
// the link and no server ever sees it. The fragment is "#run=" and the demo file's text,
// compressed with raw DEFLATE (RFC 1951, no zlib or gzip wrapper) and written in URL-safe base64
// (RFC 4648 section 5: A-Z a-z 0-9 - _) without padding. The page (run_link.js) reads and makes
// links by the same rules and words.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "records/demo.h"

namespace tangleburr::records {

inline constexpr std::string_view kRunLinkMark = "#run=";

// The fragment for a demo file's text, given a piece at a time: "#run=...". Put the page's
// address in front of it. Memory holds the compressed text, never the demo's.
class RunLinkWriter {
 public:
  RunLinkWriter();
  ~RunLinkWriter();
  RunLinkWriter(const RunLinkWriter&) = delete;
  RunLinkWriter& operator=(const RunLinkWriter&) = delete;

  void feed(std::string_view text);
  std::string finish();  // the writer is spent

 private:
  void compress(std::string_view text, bool last);

  struct Stream;
  std::unique_ptr<Stream> stream_;
  std::string compressed_;
};

// The fragment for a demo file's text: "#run=...".
std::string encodeRunLink(std::string_view demoText);

// True when a name given for a demo is meant as a run link rather than a file: it holds "#run=".
// (A host reads an existing file of that name as the file.)
bool isRunLink(std::string_view name);

// Why `address` cannot have a run's fragment put after it (it has a fragment of its own), or
// nothing when it can.
std::optional<std::string> runLinkAddressProblem(std::string_view address);

// The demo that a run link holds (the whole address, or the fragment alone), read as a demo
// file is read, as it inflates. The fragment begins at the link's first "#" and must begin
// "#run="; only the text after it is looked at, up to the end or an "&" that begins another
// field, with its %XX escapes decoded. Throws DemoError naming "the run link" for a link that
// is not one, with a message for each fault.
Demo readRunLink(std::string_view link);

// The demo text that a run link holds, whole, for a tool; throws as readRunLink does, and as
// soon as it inflates past `most` bytes (at most the most that a demo may hold).
std::string runLinkText(std::string_view link, std::size_t most = kLargestDemo);

}  // namespace tangleburr::records
