#include "records/demo_recorder.h"

namespace tangleburr::records {

std::optional<std::uint8_t> DemoRecorder::pollKeyByte() {
  const auto byte = recorded_.pollKeyByte();
  if (byte) {
    demo_.events.push_back(DemoEvent{ticksEnded_ + 1, *byte});
  }
  return byte;
}

std::uint8_t DemoRecorder::waitKeyByte() {
  const std::uint8_t byte = recorded_.waitKeyByte();
  demo_.events.push_back(DemoEvent{ticksEnded_ + 1, byte});
  return byte;
}

void DemoRecorder::pause(const KeyDelivery& deliver) {
  ++ticksEnded_;  // counted first: a run that ends inside the pause has finished this tick
  inPause_ = true;
  recorded_.pause([this, &deliver](std::uint8_t byte) {
    demo_.events.push_back(DemoEvent{ticksEnded_ + 1, byte});
    return deliver(byte);
  });
  inPause_ = false;
}

void DemoRecorder::notePace(int ticksPerSecond) {
  PlayedWith& played = demo_.playedWith;
  // A change in a tick's pause holds from that pause on; one between ticks (a wait), from the
  // next tick's.
  const std::uint32_t from = inPause_ ? ticksEnded_ : ticksEnded_ + 1;
  auto& changes = played.paceChanges;
  if (from <= 1 && changes.empty()) {
    played.pace = ticksPerSecond;
    return;
  }
  if (!changes.empty() && changes.back().tick == from) {
    changes.pop_back();  // of several steps in one pause, the last holds
  }
  const int inForce = changes.empty() ? played.pace.value_or(0) : changes.back().pace;
  if (ticksPerSecond != inForce) {
    changes.push_back({from, ticksPerSecond});
  }
}

float DemoRecorder::timeOfDay() {
  demo_.timeOfDay = recorded_.timeOfDay();
  return demo_.timeOfDay;
}

Demo DemoRecorder::finish(bool endedByEscapeTick) const {
  // Works on a copy, so recording can go on. After five pauses, endTick is 6.
  Demo demo = demo_;
  if (!endedByEscapeTick) {
    demo.endTick = ticksEnded_ + 1;
  }
  return demo;
}

}  // namespace tangleburr::records
