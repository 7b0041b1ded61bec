// tangleburr_run_link: the shared run link of a demo file, and the demo that a link holds.
//
//   tangleburr_run_link FILE [ADDRESS]   prints ADDRESS (default: nothing) and "#run=..." for the
//                                        demo FILE, and the link's length on standard error
//   tangleburr_run_link --demo LINK      prints the demo text that LINK holds

#include "records/run_link.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "records/demo.h"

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
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "tangleburr_run_link: cannot open %s\n", argv[1]);
      return 2;
    }
    std::stringstream text;
    text << file.rdbuf();
    records::parseDemo(text.str(), argv[1]);  // a good demo, or the reader's message
    const std::string link =
        std::string(argc == 3 ? argv[2] : "") + records::encodeRunLink(text.str());
    std::cout << link << "\n";
    std::fprintf(stderr, "%zu characters\n", link.size());
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "tangleburr_run_link: %s\n", failure.what());
    return 2;
  }
}
