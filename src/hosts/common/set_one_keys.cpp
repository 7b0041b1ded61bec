#include "hosts/common/set_one_keys.h"

namespace tangleburr::hosts {
namespace {

constexpr std::uint8_t kPrefix = 224;
constexpr std::uint8_t kRelease = 128;

}  // namespace

std::vector<std::uint8_t> namedKeyBytes(std::string_view name, KeyMotion motion, bool ctrlHeld) {
  std::vector<std::uint8_t> bytes;
  const auto key = setOneKeyNamed(name);
  if (!key) {
    return bytes;
  }
  const bool release = motion == KeyMotion::release;
  if (name == "Pause") {
    if (motion != KeyMotion::press) {
      return bytes;  // the key sends no release and does not repeat
    }
    if (ctrlHeld) {  // Break
      bytes = {kPrefix, 70, kPrefix, 70 + kRelease};
    } else {
      bytes = {225, 29, 69, 225, 29 + kRelease, 69 + kRelease};
    }
    return bytes;
  }
  if (name == "PrintScreen") {  // with its fake left Shift around it
    if (release) {
      bytes = {kPrefix, 55 + kRelease, kPrefix, 42 + kRelease};
    } else {
      bytes = {kPrefix, 42, kPrefix, 55};
    }
    return bytes;
  }
  if (key->extended) {
    bytes.push_back(kPrefix);
  }
  bytes.push_back(static_cast<std::uint8_t>(release ? key->code + kRelease : key->code));
  return bytes;
}

}  // namespace tangleburr::hosts
