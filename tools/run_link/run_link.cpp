// tangleburr_run_link: the shared run link of a demo file, and the demo that a link holds.
//
//   tangleburr_run_link FILE [ADDRESS]   prints ADDRESS (default: nothing) and "#run=..." for the
//                                        demo FILE, and the link's length on standard error
//   tangleburr_run_link --demo LINK      prints the demo text that LINK holds
//
// FILE is read a piece at a time, as the program reads a demo: a file that is no demo is refused
// at its first bad byte, and one that goes on past the most that a demo may hold is refused
// there, in the program's words (status 2).

#include "records/run_link.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "records/demo.h"
#include "records/shown_name.h"

int main(int argc, char** argv) {
  namespace records = tangleburr::records;
  try {
    if (argc == 3 && std::string(argv[1]) == "--demo") {
      std::cout << records::runLinkText(argv[2]);
      return 0;
    }
    if (argc != 2 && argc != 3) {
      std::fprintf(stderr, "usage: tangleburr_run_link FILE [ADDRESS] | --demo LINK\n");
      return 2;
    }
    const std::string address = argc == 3 ? argv[2] : "";
    if (const auto problem = records::runLinkAddressProblem(address)) {
      std::fprintf(stderr, "tangleburr_run_link: %s\n", problem->c_str());
      return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "tangleburr_run_link: %s: cannot open\n",
                   records::shownName(argv[1]).c_str());
      return 2;
    }
    records::DemoParser parser(argv[1]);  // a good demo, or the reader's message
    records::RunLinkWriter writer;
    std::array<char, 1 << 16> chunk{};
    while (file) {
      file.read(chunk.data(), chunk.size());
      const std::string_view piece(chunk.data(), static_cast<std::size_t>(file.gcount()));
      parser.feed(piece);
      writer.feed(piece);
    }
    if (file.bad()) {
      std::fprintf(stderr, "tangleburr_run_link: %s: cannot read\n",
                   records::shownName(argv[1]).c_str());
      return 2;
    }
    parser.finish();
    const std::string link = address + writer.finish();
    std::cout << link << "\n";
    std::fprintf(stderr, "%zu characters\n", link.size());
    return 0;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "tangleburr_run_link: out of memory\n");
    return 1;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "tangleburr_run_link: %s\n", failure.what());
    return 2;
  }
}
