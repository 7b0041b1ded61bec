// libFuzzer entry: arbitrary bytes as a demo, parsed and, when they parse, played.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/play_demo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A failed check or an unexpected exception escapes and aborts: libFuzzer keeps the input.
  tangleburr::fuzz::playDemoBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
