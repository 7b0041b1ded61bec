#include "hosts/common/set_one_keys.h"

namespace tangleburr::hosts {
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
      bytes = {kExtendedPrefix, 70, kExtendedPrefix, 70 + kReleaseBit};
    } else {
      bytes.assign(kPauseBytes.begin(), kPauseBytes.end());
    }
    return bytes;
  }
  if (name == "PrintScreen") {  // with its fake left Shift around it
    if (release) {
      bytes = {kExtendedPrefix, 55 + kReleaseBit, kExtendedPrefix, 42 + kReleaseBit};
    } else {
      bytes = {kExtendedPrefix, 42, kExtendedPrefix, 55};
    }
    return bytes;
  }
  if (key->extended) {
    bytes.push_back(kExtendedPrefix);
  }
  bytes.push_back(static_cast<std::uint8_t>(release ? key->code + kReleaseBit : key->code));
  return bytes;
}

}  // namespace tangleburr::hosts
