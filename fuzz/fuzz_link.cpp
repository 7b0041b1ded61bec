// libFuzzer entry: arbitrary bytes as a run link, its raw DEFLATE data, or a demo made into one.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check_link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A failed check or an unexpected exception escapes and aborts: libFuzzer keeps the input.
  tangleburr::fuzz::checkLink(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
