#include "fuzz/check_command_line.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/shared_files.h"
#include "platform/posix/run_files.h"
#include "records/shown_name.h"

namespace tangleburr::fuzz {
namespace {

void require(bool condition, const std::string& what) {
  if (!condition) {
    throw std::logic_error(what);
  }
}

// No C0 control, no DEL, no C1 control (as a byte or in UTF-8), no byte outside valid UTF-8.
bool showsAsItIs(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7F) {
        return false;
      }
      ++i;
      continue;
    }
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
    if (length == 0 || i + length > text.size()) {
      return false;
    }
    std::uint32_t point = byte & (0x7FU >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      if ((next & 0xC0U) != 0x80U) {
        return false;
      }
      point = (point << 6) | (next & 0x3FU);
    }
    if ((point >= 0x80 && point <= 0x9F) || point > 0x10FFFF ||
        (point >= 0xD800 && point <= 0xDFFF) || (length == 3 && point < 0x800) ||
        (length == 4 && point < 0x10000)) {
      return false;
    }
    i += length;
  }
  return true;
}

// shownName's form taken back: a name as it is, or in double quotes with its escapes.
std::string unescaped(std::string_view shown) {
  if (shown.empty() || shown.front() != '"') {
    return std::string(shown);
  }
  require(shown.size() >= 2 && shown.back() == '"', "a quoted shown name without its end");
  const std::string_view quoted = shown.substr(1, shown.size() - 2);
  std::string name;
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    if (quoted[i] != '\\') {
      require(quoted[i] != '"', "a bare double quote in a quoted shown name");
      name += quoted[i];
      continue;
    }
    require(i + 1 < quoted.size(), "a lone backslash in a quoted shown name");
    const char kind = quoted[++i];
    if (kind == '\\' || kind == '"' || kind == 'n' || kind == 't' || kind == 'r') {
      name += kind == 'n' ? '\n' : kind == 't' ? '\t' : kind == 'r' ? '\r' : kind;
      continue;
    }
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    require(kind == 'x' && i + 2 < quoted.size() && hex(quoted[i + 1]) && hex(quoted[i + 2]),
            "an unknown escape in a shown name");
    name += static_cast<char>(std::stoi(std::string(quoted.substr(i + 1, 2)), nullptr, 16));
    i += 2;
  }
  return name;
}

}  // namespace

void checkCommandLine(std::string_view bytes) {
  std::vector<std::string> arguments;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= bytes.size() && arguments.size() < 24; ++i) {
    if (i == bytes.size() || bytes[i] == '\0') {
      arguments.emplace_back(bytes.substr(start, i - start));
      start = i + 1;
    }
  }
  for (const std::string& argument : arguments) {
    const std::string shown = records::shownName(argument);
    require(showsAsItIs(shown), "a shown name that a terminal would act on");
    require(unescaped(shown) == argument, "a shown name that does not give the name back");
  }
  app::Options options;
  try {
    options = app::parseOptions(arguments);
    if (!options.help && !options.version) {
      app::refuseSharedFiles(options, hosts::PosixRunFiles());
    }
  } catch (const app::UsageError& error) {
    const std::string message = error.what();
    require(!message.empty() && showsAsItIs(message),
            "a message that is not one line shown as it is: " + records::shownName(message));
    return;
  }
  require(options.play.pace >= app::kSmallestPace && options.play.pace <= app::kLargestPace,
          "a pace out of range");
  require(!options.play.scale ||
              (*options.play.scale >= 1 && *options.play.scale <= app::kLargestScale),
          "a scale out of range");
  if (!options.help && !options.version) {
    require(!options.headless || options.playback, "--headless without --playback");
    require(!(options.record && options.playback && options.headless),
            "--record with --playback --headless");
  }
}

}  // namespace tangleburr::fuzz
