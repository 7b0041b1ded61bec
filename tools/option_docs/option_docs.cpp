// The documents that list the options, kept to the option table (src/app/option_table.cpp) and
// the settings table (src/player_files/settings.cpp):
//
//   tangleburr_option_docs check ROOT   fails, saying where, when a document differs
//   tangleburr_option_docs write ROOT   writes the made parts afresh
//
// The manual page (packaging/tangleburr.6.in) and the fuzzer's dictionary
// (fuzz/command_line.dict) hold parts made from the tables, each between a "begin NAME" line
// and an "end NAME" line; the rest of each file is written by hand. README.md and
// docs/formats.md are written by hand: each must name every option and no option that the
// table lacks (another program's options, which they also show, are listed below).

#include <algorithm>
#include <array>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "player_files/settings.h"

namespace {

using tangleburr::app::OptionEntry;
using tangleburr::app::OptionKind;

// Options of other programs that the documents show, each with its program.
constexpr std::array<std::pair<std::string_view, std::string_view>, 29> kOtherPrograms = {{
    {"--build", "cmake"},
    {"--install", "cmake"},
    {"--target", "cmake"},
    {"--preset", "cmake"},
    {"--test-dir", "ctest"},
    {"--output-on-failure", "ctest"},
    {"--demo", "tangleburr_run_link"},
    {"--disable-gpu", "chromium"},
    {"--headless-mode", "chromium"},
    {"--no-sandbox", "chromium"},
    {"--benchmark", "Google Benchmark's --benchmark_*"},
    {"--binary", "tools/measure_*.py"},
    {"--runs", "tools/measure_live.py"},
    {"--scales", "tools/measure_live.py"},
    {"--paces", "tools/measure_pictures.py"},
    {"--screen", "tools/measure_window_size.py"},
    {"--listen", "tangleburr-board"},
    {"--database", "tangleburr-board"},
    {"--key", "tangleburr-board"},
    {"--admin-token-file", "tangleburr-board"},
    {"--workers", "tangleburr-board"},
    {"--threads", "tangleburr-board"},
    {"--rate", "tangleburr-board"},
    {"--max-submission", "tangleburr-board"},
    {"--max-demo", "tangleburr-board"},
    {"--max-replay-ms", "tangleburr-board"},
    {"--reverify", "tangleburr-board"},
    {"--import", "tangleburr-board"},
    {"--public-key", "tangleburr-board"},
}};

// A name as roff shows it: each '-' a minus sign.
std::string roff(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    shown += c == '-' ? std::string("\\-") : std::string(1, c);
  }
  return shown;
}

std::string manualHeading(const OptionEntry& entry) {
  if (!entry.shortName.empty()) {
    return ".BR " + roff(entry.shortName) + " \", \" " + roff(entry.name);
  }
  if (entry.value.empty()) {
    return ".B " + roff(entry.name);
  }
  // A choice's words are set upright, as they are typed; a placeholder in italics.
  const char* form = entry.kind == OptionKind::choice ? ".BR " : ".BI ";
  return form + roff(entry.name) + " \" " + std::string(entry.value) + "\"";
}

std::string manualOptions() {
  std::string text;
  for (const OptionEntry& entry : tangleburr::app::optionTable()) {
    text += ".TP\n" + manualHeading(entry) + "\n" + std::string(entry.manual) + "\n";
  }
  return text;
}

std::string synopsisLine(const OptionEntry& entry) {
  return ".OP " + roff(entry.name) + (entry.value.empty() ? "" : " " + std::string(entry.value)) +
         "\n";
}

// The live run's options; playback's; then the options that answer and exit.
std::string manualSynopsis() {
  using tangleburr::app::kLive;
  using tangleburr::app::kPlayback;
  std::string live = ".SY tangleburr\n";
  std::string playback = ".SY tangleburr\n";
  std::vector<std::string> answers;
  for (const OptionEntry& entry : tangleburr::app::optionTable()) {
    if (entry.name == "--playback") {
      playback += ".B " + roff(entry.name) + "\n.I " + std::string(entry.value) + "\n";
    } else if (entry.hosts == 0) {
      for (const std::string_view name : {entry.shortName, entry.name}) {
        if (!name.empty()) {
          answers.push_back(".B " + roff(name) + "\n");
        }
      }
    }
    if ((entry.hosts & kLive) != 0) {
      live += synopsisLine(entry);
    }
    if ((entry.hosts & kPlayback) != 0 && entry.name != "--playback") {
      playback += synopsisLine(entry);
    }
  }
  std::string answering = ".SY tangleburr\n";
  for (const std::string& line : answers) {
    answering += (line == answers.front() ? "" : "|\n") + line;
  }
  return live + ".YS\n" + playback + ".YS\n" + answering + ".YS\n";
}

// The file's example, then each setting: its name and values, what it keeps and what its
// values may be (as the reader's message says).
std::string manualSettings() {
  std::string text = ".RS\n.EX\n";
  for (const auto& entry : tangleburr::hosts::settingTable()) {
    text += std::string(entry.name) + " " + std::string(entry.example) + "\n";
  }
  text += ".EE\n";
  for (const auto& entry : tangleburr::hosts::settingTable()) {
    const bool placeholder = std::any_of(entry.values.begin(), entry.values.end(),
                                         [](char c) { return c >= 'A' && c <= 'Z'; });
    text += ".TP\n" + std::string(placeholder ? ".BI " : ".BR ") + std::string(entry.name) +
            " \" " + std::string(entry.values) + "\"\n" + std::string(entry.help) + "\nIt takes " +
            roff(entry.takes()) + ".\n";
  }
  return text + ".RE\n";
}

std::string dictionaryOptions() {
  std::string text;
  for (const OptionEntry& entry : tangleburr::app::optionTable()) {
    for (const std::string_view name : {entry.name, entry.shortName}) {
      if (!name.empty()) {
        text += "\"" + std::string(name) + "\"\n";
      }
    }
    if (entry.kind == OptionKind::choice) {
      std::string_view words = entry.value;
      for (auto bar = words.find('|');; bar = words.find('|')) {
        text += "\"" + std::string(words.substr(0, bar)) + "\"\n";
        if (bar == std::string_view::npos) {
          break;
        }
        words.remove_prefix(bar + 1);
      }
    }
  }
  return text;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error(path + ": cannot read");
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Part {
  std::string name;
  std::string text;
};

// `text` with each part's lines between its "begin" and "end" lines made afresh; `comment` is
// what those lines start with.
std::string withParts(const std::string& path, std::string text, const std::string& comment,
                      const std::vector<Part>& parts) {
  for (const Part& part : parts) {
    const std::string begin = comment + " begin " + part.name;
    const std::string end = comment + " end " + part.name + "\n";
    const auto at = text.find(begin);
    const auto from = at == std::string::npos ? at : text.find('\n', at);
    const auto to = from == std::string::npos ? from : text.find(end, from);
    if (to == std::string::npos) {
      throw std::runtime_error(path + ": no '" + begin + "' ... '" + comment + " end " + part.name +
                               "' lines");
    }
    text.replace(from + 1, to - from - 1, part.text);
  }
  return text;
}

bool isOptionLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Every "--name" in `text` that does not continue a word: lowercase letters and digits, in
// parts joined by single '-'.
std::set<std::string> optionsNamed(std::string_view text) {
  std::set<std::string> named;
  for (auto at = text.find("--"); at != std::string_view::npos; at = text.find("--", at + 2)) {
    const bool continues =
        at > 0 && (isOptionLetter(text[at - 1]) || (text[at - 1] >= 'A' && text[at - 1] <= 'Z') ||
                   text[at - 1] == '_' || text[at - 1] == '-');
    if (continues || at + 2 >= text.size() || text[at + 2] < 'a' || text[at + 2] > 'z') {
      continue;
    }
    auto end = at + 2;
    while (end < text.size() &&
           (isOptionLetter(text[end]) ||
            (text[end] == '-' && end + 1 < text.size() && isOptionLetter(text[end + 1])))) {
      ++end;
    }
    named.emplace(text.substr(at, end - at));
  }
  return named;
}

// Where README.md or docs/formats.md names an option that the table lacks, or lacks one.
std::vector<std::string> namingFaults(const std::string& path) {
  const std::string text = readFile(path);
  const std::set<std::string> named = optionsNamed(text);
  std::vector<std::string> faults;
  for (const std::string& name : named) {
    const bool other = std::any_of(kOtherPrograms.begin(), kOtherPrograms.end(),
                                   [&](const auto& known) { return known.first == name; });
    if (!other && tangleburr::app::findOption(name) == nullptr) {
      faults.push_back(path + " names " + name + ", which is no option of tangleburr (if it is " +
                       "another program's, list it in tools/option_docs/option_docs.cpp)");
    }
  }
  for (const OptionEntry& entry : tangleburr::app::optionTable()) {
    if (!named.contains(std::string(entry.name))) {
      faults.push_back(path + " does not name " + std::string(entry.name));
    }
  }
  return faults;
}

int run(const std::string& mode, const std::string& root) {
  struct Made {
    std::string path;
    std::string comment;
    std::vector<Part> parts;
  };
  const Made made[] = {
      {root + "/packaging/tangleburr.6.in",
       ".\\\"",
       {{"synopsis", manualSynopsis()},
        {"options", manualOptions()},
        {"settings", manualSettings()}}},
      {root + "/fuzz/command_line.dict", "#", {{"options", dictionaryOptions()}}},
  };
  std::vector<std::string> faults;
  for (const Made& file : made) {
    const std::string text = readFile(file.path);
    const std::string fresh = withParts(file.path, text, file.comment, file.parts);
    if (fresh == text) {
      continue;
    }
    if (mode == "write") {
      std::ofstream(file.path, std::ios::binary) << fresh;
      std::cout << "wrote " << file.path << "\n";
    } else {
      faults.push_back(file.path +
                       ": its lines between 'begin' and 'end' differ from the tables; they are "
                       "made from src/app/option_table.cpp and src/player_files/settings.cpp: "
                       "change those, then run tangleburr_option_docs write " +
                       root);
    }
  }
  for (const char* document : {"/README.md", "/docs/formats.md"}) {
    const auto found = namingFaults(root + document);
    faults.insert(faults.end(), found.begin(), found.end());
  }
  for (const std::string& fault : faults) {
    std::cerr << "tangleburr_option_docs: " << fault << "\n";
  }
  return faults.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() != 2 || (arguments[0] != "check" && arguments[0] != "write")) {
    std::cerr << "usage: tangleburr_option_docs check|write ROOT\n";
    return 2;
  }
  try {
    return run(arguments[0], arguments[1]);
  } catch (const std::exception& error) {
    std::cerr << "tangleburr_option_docs: " << error.what() << "\n";
    return 1;
  }
}
