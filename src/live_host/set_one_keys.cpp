/*
 * Turns key events into set 1 bytes and reads such bytes back into events. keyEventBytes keeps no
 * state, while SetOneReader carries a prefix or the rest of a Pause sequence from one feed to the
 * next, so it needs its bytes in order. The two are no exact inverses: a Print Screen press reads
 * back as two extended presses, codes 42 and 55.
 */
#include "live_host/set_one_keys.h"

namespace tangleburr::hosts {

std::vector<std::uint8_t> keyEventBytes(SetOneKey key, KeyMotion motion, bool ctrlHeld) {
  const bool release = motion == KeyMotion::release;
  switch (key.sequence) {
    case KeySequence::pause:
      if (motion != KeyMotion::press) {
        return {};  // the key sends no release and does not repeat
      }
      if (ctrlHeld) {  // Break
        return {kExtendedPrefix, 70, kExtendedPrefix, 70 + kReleaseBit};
      }
      return {kPauseBytes.begin(), kPauseBytes.end()};
    case KeySequence::printScreen:  // with its fake left Shift around it
      if (release) {
        return {kExtendedPrefix, 55 + kReleaseBit, kExtendedPrefix, 42 + kReleaseBit};
      }
      return {kExtendedPrefix, 42, kExtendedPrefix, 55};
    case KeySequence::code:
      break;
  }
  std::vector<std::uint8_t> bytes;
  if (key.extended) {
    bytes.push_back(kExtendedPrefix);
  }
  // An extended code 72 gives 224 72 on a press and 224 200 on a release.
  bytes.push_back(static_cast<std::uint8_t>(release ? key.code + kReleaseBit : key.code));
  return bytes;
}

std::optional<SetOneEvent> SetOneReader::feed(std::uint8_t byte) {
  // Checked first, so that the second 225 inside the sequence is swallowed and starts no new
  // Pause.
  if (pauseBytesLeft_ > 0) {
    --pauseBytesLeft_;
    return std::nullopt;
  }
  if (byte == kPausePrefix) {
    // The press and the release of Pause at once.
    pauseBytesLeft_ = static_cast<int>(kPauseBytes.size()) - 1;
    return SetOneEvent{0, false, true, true};
  }
  if (byte == kExtendedPrefix) {
    afterPrefix_ = true;
    return std::nullopt;
  }
  const bool extended = afterPrefix_;
  afterPrefix_ = false;
  return SetOneEvent{static_cast<std::uint8_t>(byte & (kReleaseBit - 1U)), extended,
                     isPressCode(byte), false};
}

}  // namespace tangleburr::hosts
