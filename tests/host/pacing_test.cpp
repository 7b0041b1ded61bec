// The platform-free pieces of a live host, on a fake clock: the tick pacer's deadlines and the
// pace keys' steps, when pictures are shown, the key queue between the keyboard and the
// services, and the time of day from a calendar.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "live_host/key_queue.h"
#include "live_host/tick_pacer.h"
#include "picture/picture_schedule.h"
#include "platform/local_time.h"

namespace tangleburr::hosts {
namespace {

using std::chrono::milliseconds;
using Clock = TickPacer::Clock;

TEST(TickPacer, PausesEndAPeriodApartAndStartAfreshWhenFarBehind) {
  TickPacer pacer(50);  // 20 ms
  ASSERT_EQ(pacer.period(), milliseconds(20));
  const Clock::time_point start{std::chrono::hours(1)};
  struct Step {
    const char* what;
    milliseconds pauseStarts;  // after start
    milliseconds pauseEnds;
  };
  const Step steps[] = {
      {"the first pause: a period from now", milliseconds(3), milliseconds(23)},
      {"a quick tick: the pause makes up the rest", milliseconds(25), milliseconds(43)},
      {"a slow tick: still on the pace, a short pause", milliseconds(60), milliseconds(63)},
      {"a tick that overran its deadline: no pause, the pace keeps", milliseconds(95),
       milliseconds(83)},
      {"catching up", milliseconds(110), milliseconds(103)},
      {"more than a period behind (a wait): afresh", milliseconds(500), milliseconds(520)},
      {"and on from there", milliseconds(521), milliseconds(540)},
  };

  for (const Step& step : steps) {
    EXPECT_EQ(pacer.delayEnd(start + step.pauseStarts) - start, step.pauseEnds) << step.what;
  }
}

TEST(TickPacer, ANewPaceTakesEffectAtTheNextPause) {
  TickPacer pacer(50);
  const Clock::time_point start{std::chrono::hours(1)};
  EXPECT_EQ(pacer.delayEnd(start) - start, milliseconds(20));
  pacer.setTicksPerSecond(100);
  EXPECT_EQ(pacer.period(), milliseconds(10));
  EXPECT_EQ(pacer.delayEnd(start + milliseconds(21)) - start, milliseconds(30));
  EXPECT_EQ(pacer.delayEnd(start + milliseconds(31)) - start, milliseconds(40));
}

// The pace goes to the nearest step in the wanted direction, even from between two steps: 61 goes
// up to 70 or down to 60. At the ends it stays, and a pace outside the steps is never moved
// against the key: 1000 comes down to 500, but 7 asked to go down remains 7 and is not raised to
// 10.
TEST(TickPacer, ThePaceKeysStepThroughTheSteps) {
  const struct {
    int pace;
    int direction;
    int next;
  } cases[] = {{60, 1, 70}, {60, -1, 55},  {61, 1, 70},     {61, -1, 60}, {10, -1, 10},
               {1, 1, 10},  {500, 1, 500}, {1000, -1, 500}, {7, -1, 7},   {100, 1, 120}};
  for (const auto& c : cases) {
    EXPECT_EQ(paceStep(c.pace, c.direction), c.next) << c.pace << " " << c.direction;
  }
}

// Presents `ticks` tick ends, `tick` apart from `start`, each taking `work`; the schedule's due
// moments, presented as soon as due (the host wakes for them). The present times.
std::vector<Clock::time_point> presentsOf(PictureSchedule& schedule, Clock::time_point start,
                                          Clock::duration tick, int ticks) {
  std::vector<Clock::time_point> presents;
  Clock::time_point now = start;
  for (int n = 1; n <= ticks; ++n) {
    // Counted from the start each time, so the tick ends do not depend on when pictures were
    // shown.
    const Clock::time_point tickEnd = start + tick * n;
    // Until the tick ends, the host wakes for any picture due meanwhile.
    while (schedule.due() && *schedule.due() < tickEnd) {
      // A due moment may already have passed; the fake clock must not run backwards to meet it.
      now = std::max(now, *schedule.due());
      // The loop ends only because presenting clears the due moment or moves it on; a schedule
      // that kept it would hang the test here.
      schedule.presented(now);
      presents.push_back(now);
    }
    now = tickEnd;
    schedule.tickEnded(now);
    // A picture that may not be shown yet stays due and is picked up by the loop above during the
    // next tick.
    if (schedule.dueBy(now)) {
      schedule.presented(now);
      presents.push_back(now);
    }
  }
  // What is still due after the last tick end is not shown, so above the refresh the count can
  // fall one short.
  return presents;
}

// At 60 the tick is 1000000 / 60 = 16666 microseconds after the integer division, one less than
// the refresh of 16667. That must still count as a picture for each tick; taken strictly, the
// schedule would fall back to beats and drop pictures at the most ordinary pace.
TEST(PictureSchedule, EachTicksPictureAsItsTickEndsUpToTheRefresh) {
  const auto refresh = std::chrono::microseconds(16667);
  const Clock::time_point start{std::chrono::hours(1)};
  for (const int pace : {60, 50, 30, 59}) {
    SCOPED_TRACE(pace);
    const auto tick = std::chrono::microseconds(1000000 / pace);
    PictureSchedule schedule(refresh, tick);
    EXPECT_TRUE(schedule.eachTick());
    const auto presents = presentsOf(schedule, start, tick, 30);
    ASSERT_EQ(presents.size(), 30U);
    for (std::size_t i = 0; i < presents.size(); ++i) {
      EXPECT_EQ(presents[i], start + tick * static_cast<int>(i + 1));
    }
  }
}

// Here the pictures follow the refresh and not the ticks. With ticks of 10 ms, a picture shown at
// 10 ms must be followed by one at 26, between the tick ends at 20 and 30.
TEST(PictureSchedule, AboveTheRefreshTheNewestTickOnEveryBeat) {
  const auto refresh = std::chrono::microseconds(16000);
  const Clock::time_point start{std::chrono::hours(1)};
  for (const int pace : {100, 120, 250, 1000}) {
    SCOPED_TRACE(pace);
    const auto tick = std::chrono::microseconds(1000000 / pace);
    PictureSchedule schedule(refresh, tick);
    EXPECT_FALSE(schedule.eachTick());
    // As many ticks as the pace make about a second, which holds 1000 / 16 = 62.5 beats; the
    // bounds of 61 and 63 leave room for the first and last.
    const auto presents = presentsOf(schedule, start, tick, pace);  // a second
    ASSERT_GE(presents.size(), 61U);
    ASSERT_LE(presents.size(), 63U);
    for (std::size_t i = 1; i < presents.size(); ++i) {
      EXPECT_EQ(presents[i] - presents[i - 1], refresh) << i;
    }
  }
}

// Half the refresh is 8 ms. The first redraw has no picture before it and is due at once; the one
// asked for at 2 ms, after a picture at 0, has to wait until 8.
TEST(PictureSchedule, RedrawsComeAtOnceButNoSoonerThanHalfARefresh) {
  const auto refresh = milliseconds(16);
  const Clock::time_point start{std::chrono::hours(1)};
  PictureSchedule schedule(refresh, milliseconds(16));
  EXPECT_FALSE(schedule.due());
  schedule.redrawWanted(start);
  EXPECT_EQ(schedule.due(), start);
  schedule.presented(start);
  EXPECT_FALSE(schedule.due());
  schedule.redrawWanted(start + milliseconds(2));
  EXPECT_EQ(schedule.due(), start + milliseconds(8));
  schedule.tickEnded(start + milliseconds(5));  // a tick's picture does not wait for it
  EXPECT_EQ(schedule.due(), start + milliseconds(5));
  // A pace changed above the refresh waits for the beat.
  schedule.presented(start + milliseconds(5));
  // From here the tick of 5 ms is shorter than the refresh. The first tick end afterwards, at 10
  // ms, is still shown at once, and the beat runs from that picture: the tick ending at 15 waits
  // until 10 + 16 = 26.
  schedule.setTick(milliseconds(5));
  EXPECT_FALSE(schedule.eachTick());
  schedule.tickEnded(start + milliseconds(10));
  EXPECT_EQ(schedule.due(), start + milliseconds(10));
  schedule.presented(start + milliseconds(10));
  schedule.tickEnded(start + milliseconds(15));
  EXPECT_EQ(schedule.due(), start + milliseconds(26));
}

TEST(TickPacer, ALongerCatchUpKeepsAFastPaceThroughLateWakes) {
  // 1000 ticks a second on sleeps that wake 4 ms late at the soonest, as a browser's timers do.
  TickPacer pacer(1000, milliseconds(20));
  const Clock::time_point start{std::chrono::hours(1)};
  struct Step {
    const char* what;
    milliseconds pauseStarts;
    milliseconds pauseEnds;
  };
  const Step steps[] = {
      {"the first pause: a period from now", milliseconds(0), milliseconds(1)},
      {"woken 4 ms late: three ticks behind, kept", milliseconds(4), milliseconds(2)},
      {"catching up", milliseconds(4), milliseconds(3)},
      {"catching up", milliseconds(4), milliseconds(4)},
      {"on the pace again", milliseconds(4), milliseconds(5)},
      {"20 ms behind: still made up", milliseconds(25), milliseconds(6)},
      {"more than 20 ms behind (a wait): afresh", milliseconds(100), milliseconds(101)},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(pacer.delayEnd(start + step.pauseStarts) - start, step.pauseEnds) << step.what;
  }
  pacer.restart();
  EXPECT_EQ(pacer.delayEnd(start + milliseconds(102)) - start, milliseconds(103)) << "restarted";
  // Never less than a period: at 1 tick a second, a second behind is still made up.
  TickPacer slow(1, milliseconds(20));
  EXPECT_EQ(slow.delayEnd(start) - start, std::chrono::seconds(1));
  EXPECT_EQ(slow.delayEnd(start + milliseconds(2500)) - start, std::chrono::seconds(2));
}

// Time the game stood still does not count, in a pause or in a tick: the pause under way ends
// that much later and the pace goes on from there, on the window's pacer and the page's alike.
TEST(TickPacer, TimeStoodStillDoesNotCount) {
  for (const milliseconds catchUp : {milliseconds(0), milliseconds(20)}) {
    TickPacer pacer(100, catchUp);
    const Clock::time_point start{std::chrono::hours(1)};
    EXPECT_EQ(pacer.delayEnd(start) - start, milliseconds(10));
    pacer.stoodStill(milliseconds(3));  // standing for 3 ms within the pause
    EXPECT_EQ(pacer.currentDelayEnd() - start, milliseconds(13));
    EXPECT_EQ(pacer.delayEnd(start + milliseconds(15)) - start, milliseconds(23));
    pacer.stoodStill(milliseconds(500));  // the Pause key at the next tick's latch read
    EXPECT_EQ(pacer.delayEnd(start + milliseconds(525)) - start, milliseconds(533))
        << "the pace goes on from where it stood, with no tick lost nor made up";
  }
  TickPacer fresh(100);
  fresh.stoodStill(milliseconds(50));  // before the first pause: nothing to move on
  const Clock::time_point start{std::chrono::hours(1)};
  EXPECT_EQ(fresh.delayEnd(start) - start, milliseconds(10));
}

TEST(TickPacer, PeriodOfEveryPace) {
  EXPECT_EQ(TickPacer(1).period(), std::chrono::seconds(1));
  EXPECT_EQ(TickPacer(1000).period(), milliseconds(1));
  // At 60 the period is no whole number of microseconds, so it is rounded before comparing.
  EXPECT_EQ(std::chrono::round<std::chrono::microseconds>(TickPacer(60).period()).count(), 16667);
  // A pace of 0 is taken as 1, which gives a period of a second instead of a division by zero.
  EXPECT_EQ(TickPacer(0).period(), std::chrono::seconds(1)) << "never faster than it can be";
}

// What a pause's delivery is given and what it answers: it refuses Escape, as the services do.
struct Taker {
  std::vector<std::uint8_t> taken;
  // The function holds the address of this Taker, so one must not be copied or moved: the copy's
  // function would still fill the first one's list.
  services::Host::KeyDelivery deliver = [this](std::uint8_t byte) {
    // Noted before the answer, so a refused byte is in the list too: Escape counts as delivered,
    // and it is the bytes after it that are not.
    taken.push_back(byte);
    return byte != 1;
  };
};

TEST(KeyQueue, BytesWaitOutsideAPauseAndGoStraightToItsDelivery) {
  KeyQueue queue;
  std::vector<std::uint8_t> handedOver;
  queue.onHandOver([&](std::uint8_t byte) { handedOver.push_back(byte); });
  queue.arrive(72);
  queue.arrive(200);
  EXPECT_TRUE(handedOver.empty()) << "nothing is handed over before a read";
  Taker pause;
  {
    const KeyQueue::DelayDelivery delivery(queue, pause.deliver);
    EXPECT_EQ(pause.taken, (std::vector<std::uint8_t>{72, 200})) << "those waiting, at once";
    queue.arrive(77);
    EXPECT_EQ(pause.taken.back(), 77) << "one arriving during the pause, at once";
    EXPECT_TRUE(queue.empty());
  }
  queue.arrive(80);
  EXPECT_EQ(pause.taken.size(), 3U) << "after the pause, bytes wait again";
  EXPECT_EQ(queue.take(), 80);
  EXPECT_EQ(queue.take(), std::nullopt);
  EXPECT_EQ(handedOver, (std::vector<std::uint8_t>{72, 200, 77, 80}));
}

TEST(KeyQueue, ARefusedByteEndsThePausesDeliveryAndTheRestWaitInOrder) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> waiting;   // before the pause
    std::vector<std::uint8_t> arriving;  // during it
    std::vector<std::uint8_t> delivered;
    std::vector<std::uint8_t> left;
  };
  const Case cases[] = {
      {"Escape among those waiting", {72, 1, 129, 77}, {80}, {72, 1}, {129, 77, 80}},
      {"Escape arriving", {}, {75, 1, 129, 72}, {75, 1}, {129, 72}},
      {"a byte arriving while others wait goes behind them", {1, 2}, {3}, {1}, {2, 3}},
  };
  for (const Case& c : cases) {
    KeyQueue queue;
    for (const std::uint8_t byte : c.waiting) {
      queue.arrive(byte);
    }
    Taker pause;
    {
      const KeyQueue::DelayDelivery delivery(queue, pause.deliver);
      for (const std::uint8_t byte : c.arriving) {
        queue.arrive(byte);
      }
    }
    EXPECT_EQ(pause.taken, c.delivered) << c.name;
    std::vector<std::uint8_t> left;
    while (const auto byte = queue.take()) {
      left.push_back(*byte);
    }
    EXPECT_EQ(left, c.left) << c.name;
  }
}

// A calendar that reads a calendar time as UTC, so that the tests need no time zone.
std::tm utc(std::time_t time) {
  // The remainder of a negative time is negative in C++, so a day is added and the remainder taken
  // again: -1 gives -1, then 86399. A time after the epoch comes out unchanged.
  const std::time_t ofDay = ((time % 86400) + 86400) % 86400;
  // Only hour, minute and second are filled in, the date staying zero, so this calendar serves for
  // a time of day and nothing more. 3723 gives 1, 2 and 3.
  std::tm fields{};
  fields.tm_hour = static_cast<int>(ofDay / 3600);
  fields.tm_min = static_cast<int>(ofDay / 60 % 60);
  fields.tm_sec = static_cast<int>(ofDay % 60);
  return fields;
}

TEST(TimeOfDay, SecondsSinceMidnightWithTheHundredthsTruncated) {
  using std::chrono::system_clock;
  struct Case {
    const char* name;
    std::chrono::nanoseconds sinceEpoch;
    float seconds;
  };
  const Case cases[] = {
      {"midnight", std::chrono::hours(24 * 20000), 0.0F},
      {"noon", std::chrono::hours(24 * 20000 + 12), 43200.0F},
      {"the last hundredth of a day", std::chrono::hours(24 * 20001) - std::chrono::milliseconds(1),
       86399.99F},
      {"hundredths are cut, not rounded", std::chrono::seconds(3723) + milliseconds(459), 3723.45F},
      {"before the epoch: the second below, the fraction above", -milliseconds(500), 86399.5F},
  };
  for (const Case& c : cases) {
    // The system clock's unit may be coarser than a nanosecond; the cases are whole milliseconds,
    // so that the conversion does not disturb the expected hundredths.
    const system_clock::time_point now{
        std::chrono::duration_cast<system_clock::duration>(c.sinceEpoch)};
    // An exact comparison of floats: the result has to be the very float that the literal gives,
    // not just one close to it.
    EXPECT_EQ(timeOfDayAt(now, utc), c.seconds) << c.name;
  }
}

// This reads the real clock and time zone, so only the range can be checked. Floats of this size
// lie 1/128 apart, fine enough for 86399.99 to stay below 86400.
TEST(TimeOfDay, LocalTimeIsWithinADay) {
  const float now = localTimeOfDay();
  EXPECT_GE(now, 0.0F);
  EXPECT_LT(now, 86400.0F);
}

}  // namespace
}  // namespace tangleburr::hosts
