#pragma once
// A live host's keyboard keeps, for each key of the key table (kNamedKeys, by its place there),
// whether it is held down, whether the host took it (a host key: the game never sees it, nor
// its repeats and release), and which key's bytes its press sent (the input map's binding when
// it went down, so that its repeats and release follow the press though the map changes). The
// window and the page keep their rules of which keys are theirs; this is what both need to say a
// press from a repeat, to keep a release from the game, and to release what is held when the
// keyboard is lost.

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "live_host/set_one_keys.h"

namespace tangleburr::hosts {

class HeldKeys {
 public:
  static constexpr std::size_t kKeys = std::size(kNamedKeys);

  // A key went down: a repeat only when it is held already (a platform may repeat a key that
  // was held before the keyboard came), else a press, which sends the bytes of `sentAs`; it is
  // held from now on.
  KeyMotion down(std::size_t key, bool repeat, std::size_t sentAs) {
    const KeyMotion motion = repeat && held_[key] ? KeyMotion::repeat : KeyMotion::press;
    if (motion == KeyMotion::press) {
      sentAs_[key] = static_cast<std::uint8_t>(sentAs);
    }
    held_.set(key);
    return motion;
  }
  KeyMotion down(std::size_t key, bool repeat) { return down(key, repeat, key); }
  // The key whose bytes the key's press sent.
  std::size_t sentAs(std::size_t key) const { return sentAs_[key]; }
  // A key went up: whether the game is owed its release (held, and not the host's). Forgotten
  // either way.
  bool up(std::size_t key) {
    const bool wasOwed = owed(key);
    held_.reset(key);
    taken_.reset(key);
    return wasOwed;
  }
  void hold(std::size_t key, std::size_t sentAs) {
    held_.set(key);
    sentAs_[key] = static_cast<std::uint8_t>(sentAs);
  }
  void letGo(std::size_t key) { held_.reset(key); }  // without a release
  bool held(std::size_t key) const { return held_[key]; }

  // The host takes the key until its release.
  void take(std::size_t key) { taken_.set(key); }
  bool taken(std::size_t key) const { return taken_[key]; }

  bool ctrlHeld() const { return held_[kControlLeft] || held_[kControlRight]; }
  bool altHeld() const { return held_[kAltLeft] || held_[kAltRight]; }

  // Whether the game is owed the key's release, were the keyboard lost now.
  bool owed(std::size_t key) const { return held_[key] && !taken_[key]; }
  void forgetAll() {
    held_.reset();
    taken_.reset();
  }

  // The keys held that are not the host's, whose release the game is owed when the keyboard is
  // lost, in the table's order; every key is forgotten.
  std::vector<std::size_t> releaseAll() {
    std::vector<std::size_t> owed;
    for (std::size_t key = 0; key < kKeys; ++key) {
      if (this->owed(key)) {
        owed.push_back(key);
      }
    }
    forgetAll();
    return owed;
  }

  static constexpr std::size_t kControlLeft = namedKeyIndex("ControlLeft");
  static constexpr std::size_t kControlRight = namedKeyIndex("ControlRight");
  static constexpr std::size_t kAltLeft = namedKeyIndex("AltLeft");
  static constexpr std::size_t kAltRight = namedKeyIndex("AltRight");

 private:
  std::bitset<kKeys> held_;
  std::bitset<kKeys> taken_;
  std::array<std::uint8_t, kKeys> sentAs_ = [] {
    std::array<std::uint8_t, kKeys> keys{};
    for (std::size_t key = 0; key < kKeys; ++key) {
      keys[key] = static_cast<std::uint8_t>(key);
    }
    return keys;
  }();
};

}  // namespace tangleburr::hosts
