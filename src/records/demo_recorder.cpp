/*
 * Passes host calls through and appends each byte that the host delivers to a demo. Pauses count
 * the ticks that stamp those bytes, and finish() hands out the result.
 */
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
  recorded_.pause([this, &deliver](std::uint8_t byte) {
    // A byte arriving in tick 5's pause is stamped 6, since ticksEnded_ is already 5.
    demo_.events.push_back(DemoEvent{ticksEnded_ + 1, byte});
    return deliver(byte);
  });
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
