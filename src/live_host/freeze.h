#pragma once
// When the game stands still on the desktop. On the PC the system's keyboard handler froze the
// machine after the Pause key until the next key press; here the host does the same: the
// Pause key's bytes (E1 1D 45 E1 9D C5) reach the latch as any key's do, and once the last of
// them is there the game makes no progress (no tick, no latch read; the picture stays shown)
// until the next key press, whose bytes reach the latch too. Ctrl+Pause is Break and sends
// other bytes, which freeze nothing. Leaving the window (the focus lost, or minimised) freezes
// the game the same way, without sending any byte for it, until the window is back and a key is
// pressed; that can be turned off.
//
// The host tells this class about every keyboard byte twice: when it arrives (and joins the
// queue towards the latch, or goes to the latch at once) and when it reaches the latch. So a
// press that arrived behind the Pause key's bytes, still waiting, ends the freeze as soon as the
// freeze would begin, as it would have on the PC.

#include <cstddef>
#include <cstdint>

namespace tangleburr::hosts {

class Freeze {
 public:
  enum class Cause {
    none,
    pauseKey,    // the Pause key, until the next key press
    windowAway,  // the window lost the focus or was minimised, until it is back and a key pressed
  };

  explicit Freeze(bool whileWindowAway) : whileWindowAway_(whileWindowAway) {}

  // Live play: a byte from the keyboard arrived, in the order of arrival.
  void byteArrived(std::uint8_t byte);
  // Live play: a byte reached the latch, in the order of arrival.
  void byteReachedLatch(std::uint8_t byte);

  // The window lost the focus or was minimised; and the window has the focus again and is shown.
  void windowAway();
  void windowBack();

  // Watching a demo, where the keyboard feeds no latch: the viewer's Pause key, and any other key
  // press of the viewer, which ends that freeze.
  void viewerPaused() { pausedByKey_ = true; }
  void viewerPressedKey() { pausedByKey_ = false; }

  // The host's own control to go on (the page's resume button): ends a freeze as a key press
  // would, without any byte reaching the latch. Being away still freezes until the window is
  // back.
  void resume() {
    pausedByKey_ = false;
    awaitingKey_ = away_;
  }

  Cause cause() const;
  bool frozen() const { return cause() != Cause::none; }

 private:
  bool whileWindowAway_;
  bool pausedByKey_ = false;
  bool away_ = false;
  bool awaitingKey_ = false;        // back after being away: the next key press goes on
  std::size_t pressesWaiting_ = 0;  // press codes arrived that have not reached the latch
  std::size_t pauseMatched_ = 0;    // how much of the Pause key's bytes the latch last took
};

}  // namespace tangleburr::hosts
