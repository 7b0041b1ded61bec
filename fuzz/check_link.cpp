/*
 * Feeds bytes to the run link reader by one of three routes, picked by the first byte modulo 3: as
 * the link itself, as the payload of a well-formed base64url link, or as demo text that the
 * program's own encoder turns into a link. A refusal with a DemoError is fine if its message names
 * the link. Whatever is accepted must survive being formatted, encoded and read again.
 */
#include "fuzz/check_link.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "records/demo.h"
#include "records/run_link.h"

namespace tangleburr::fuzz {
namespace {

void require(bool condition, const std::string& what) {
  if (!condition) {
    throw std::logic_error(what);
  }
}

std::string base64Url(std::string_view bytes) {
  constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string text;
  std::uint32_t group = 0;
  int bits = 0;
  for (const char c : bytes) {
    group = (group << 8) | static_cast<std::uint8_t>(c);
    bits += 8;
    // At most 4 bits wait when a byte arrives, so group never needs more than its low 12 bits, and
    // older ones may shift out.
    while (bits >= 6) {
      bits -= 6;
      text += kAlphabet[(group >> bits) & 63U];
    }
  }
  if (bits > 0) {
    // Leftover bits are padded with zeros on the right and no "=" is added: the single byte 0x4D
    // gives 19 and then 16, "TQ".
    text += kAlphabet[(group << (6 - bits)) & 63U];
  }
  return text;
}

// The demo the link holds, or the message it is refused with; any other exception escapes.
struct Read {
  std::optional<records::Demo> demo;
  std::string message;
};

Read readLink(const std::string& link) {
  try {
    return {records::readRunLink(link), ""};
  } catch (const records::DemoError& error) {
    const std::string message = error.what();
    const std::string_view linkFault = "the run link: ";
    // Only messages with a space after the colon are searched for control bytes; the rest need
    // just the name and colon.
    if (message.rfind(linkFault, 0) == 0) {
      for (const char c : message) {
        const auto byte = static_cast<std::uint8_t>(c);
        require(byte >= 0x20 && byte != 0x7F,
                "a link's fault shown with a control byte: " + message);
      }
    } else {
      require(message.rfind("the run link:", 0) == 0,
              "a link refused without its name: " + message);
    }
    return {std::nullopt, message};
  }
}

// A demo that was read must be written and read back as itself, through a link too.
void requireRoundTrip(const records::Demo& demo) {
  // The texts are compared, not the fields, so formatting a demo that was read back must reproduce
  // the same bytes.
  const std::string text = records::formatDemo(demo);
  const Read again = readLink(records::encodeRunLink(text));
  require(again.demo.has_value(), "a demo's own text refused as a link: " + again.message);
  require(records::formatDemo(*again.demo) == text, "a demo read back otherwise from its link");
}

}  // namespace

void checkLink(std::string_view bytes) {
  if (bytes.empty()) {
    return;
  }
  const std::string_view rest = bytes.substr(1);
  switch (static_cast<std::uint8_t>(bytes[0]) % 3) {
    case 0: {
      const Read read = readLink(std::string(rest));
      if (read.demo) {
        requireRoundTrip(*read.demo);
      }
      break;
    }
    case 1: {
      const Read read = readLink("https://tangleburr.example/#run=" + base64Url(rest));
      if (read.demo) {
        requireRoundTrip(*read.demo);
      }
      break;
    }
    default: {
      const std::string link = records::encodeRunLink(rest);
      require(records::runLinkText(link) == rest, "a demo's text not given back by its link");
      const Read read = readLink(link);
      std::optional<records::Demo> file;
      std::string fileMessage;
      try {
        file = records::parseDemo(rest, "the run link");
      } catch (const records::DemoError& error) {
        fileMessage = error.what();
      }
      // Acceptance leaves both messages empty, so this comparison also catches a link accepted
      // where its text is refused, or the reverse. It has to come before file is dereferenced
      // below.
      require(read.message == fileMessage, "a link refused otherwise than its text: '" +
                                               read.message + "' / '" + fileMessage + "'");
      if (read.demo) {
        require(records::formatDemo(*read.demo) == records::formatDemo(*file),
                "a link read otherwise than its text");
        requireRoundTrip(*read.demo);
      }
      break;
    }
  }
}

}  // namespace tangleburr::fuzz
