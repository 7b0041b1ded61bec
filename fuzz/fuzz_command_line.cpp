// libFuzzer entry: arbitrary bytes as a command line (arguments between NUL bytes), parsed and
// checked for outputs that are one file, as before a run.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check_command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A failed check or an unexpected exception escapes and aborts: libFuzzer keeps the input.
  tangleburr::fuzz::checkCommandLine(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
