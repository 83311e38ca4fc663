/*
 * Checks the ring that holds input events between their arrival and their reading, and the
 * conversion of 32-bit server times to a 64-bit clock. Events leave in the order they were pushed,
 * whatever their stamps say. How full the queue may get depends on the kind: key repeats stop at
 * half the press limit, presses at the limit, and only releases may use the reserve behind it, so
 * that a key is less likely to seem stuck when the queue runs full.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/input.h"

namespace {

// The caller owns the queue through the pointer, and q.get() lends it to the functions under test.
std::unique_ptr<OrbaEventQueue> empty_queue() {
  auto queue = std::make_unique<OrbaEventQueue>();
  *queue = OrbaEventQueue{};
  return queue;
}

TEST(EventQueue, FirstInFirstOutWithStampsAndReleaseBit) {
  auto q = empty_queue();
  EXPECT_EQ(1, orba_event_push(q.get(), 0x101E, 1, 5, 100));
  EXPECT_EQ(1, orba_event_push(q.get(), 0x101E, 0, 4, 0));  // stamps out of order
  EXPECT_EQ(1, orba_event_push(q.get(), ORBA_EVENT_CLOSE, 1, 6, 0));
  int code, pressed;
  int32_t sec, usec;
  ASSERT_EQ(1, orba_event_pop(q.get(), &code, &pressed, &sec, &usec));
  EXPECT_EQ(0x101E, code);
  EXPECT_EQ(1, pressed);
  EXPECT_EQ(5, sec);
  EXPECT_EQ(100, usec);
  ASSERT_EQ(1, orba_event_pop(q.get(), &code, &pressed, &sec, &usec));
  EXPECT_EQ(0x101E, code);
  EXPECT_EQ(0, pressed);
  EXPECT_EQ(4, sec);
  ASSERT_EQ(1, orba_event_pop(q.get(), &code, &pressed, &sec, &usec));
  EXPECT_EQ(ORBA_EVENT_CLOSE, code);
  EXPECT_EQ(0, orba_event_pop(q.get(), &code, &pressed, &sec, &usec));
}

// The queue is filled in stages, one for each limit. Refused events must leave no trace: the
// refused repeat has second 1 but would stand before presses of second 0, so the order check at
// the end would notice it, and the final count would notice any other.
TEST(EventQueue, PressLimitReleaseReserveAndRepeats) {
  auto q = empty_queue();
  for (int i = 0; i < ORBA_EVENT_QUEUE_PRESSES / 2; i++)
    ASSERT_EQ(1, orba_event_push_repeat(q.get(), 0x1020, 0, i));
  EXPECT_EQ(0, orba_event_push_repeat(q.get(), 0x1020, 1, 0));  // half full
  for (int i = ORBA_EVENT_QUEUE_PRESSES / 2; i < ORBA_EVENT_QUEUE_PRESSES; i++)
    ASSERT_EQ(1, orba_event_push(q.get(), 0x1000 + i, 1, 0, i));
  EXPECT_EQ(0, orba_event_push(q.get(), 0x1001, 1, 1, 0));  // 256 waiting: press lost
  for (int i = 0; i < ORBA_EVENT_QUEUE_RESERVE; i++)
    ASSERT_EQ(1, orba_event_push(q.get(), 0x1000 + i, 0, 2, i)) << i;
  EXPECT_EQ(0, orba_event_push(q.get(), 0x1001, 0, 3, 0));  // reserve used up
  int code, pressed;
  int32_t sec, usec;
  // One pop from a full queue frees a single slot of the reserve. A release may take it, but a
  // press may not until fewer than ORBA_EVENT_QUEUE_PRESSES events wait.
  ASSERT_EQ(1, orba_event_pop(q.get(), &code, &pressed, &sec, &usec));
  EXPECT_EQ(0, orba_event_push(q.get(), 0x1001, 1, 3, 0));  // still above the press limit
  EXPECT_EQ(1, orba_event_push(q.get(), 0x1001, 0, 3, 0));
  // Everything comes out in order across the ring's wrap.
  int count = 0, last_sec = -1;
  while (orba_event_pop(q.get(), &code, &pressed, &sec, &usec)) {
    EXPECT_GE(sec, last_sec);
    last_sec = sec;
    count++;
  }
  // The one release pushed after the pop filled the freed slot, so the queue is back at its full
  // size.
  EXPECT_EQ(ORBA_EVENT_QUEUE_SIZE, count);
}

// Here the reserve is untouched, so a single pop brings the queue below the press limit and the
// next press fits.
TEST(EventQueue, AfterOnePopAPressIsStoredAgain) {
  auto q = empty_queue();
  for (int i = 0; i < ORBA_EVENT_QUEUE_PRESSES; i++) orba_event_push(q.get(), 65, 1, 0, 0);
  EXPECT_EQ(0, orba_event_push(q.get(), 66, 1, 0, 0));
  int code, pressed;
  int32_t sec, usec;
  orba_event_pop(q.get(), &code, &pressed, &sec, &usec);
  EXPECT_EQ(1, orba_event_push(q.get(), 66, 1, 0, 0));
}

TEST(EventQueue, DueEventsOnlyAndALaterHeadBlocks) {
  auto q = empty_queue();
  orba_event_push(q.get(), 0x1010, 1, 10, 10000);  // 10 ms after the limit below
  orba_event_push(q.get(), 0x1011, 1, 9, 0);       // earlier, but behind it
  int code, pressed;
  // The head is stamped 10.010 s and the limit is 10.000 s. The second event, at 9.000 s, is due
  // but must wait, as taking it first would change the order. Both stay in the queue.
  EXPECT_EQ(0, orba_event_pop_due(q.get(), &code, &pressed, 10, 0));
  EXPECT_EQ(2, q->count);
  ASSERT_EQ(1, orba_event_pop_due(q.get(), &code, &pressed, 10, 10000));  // at the limit
  EXPECT_EQ(0x1010, code);
  ASSERT_EQ(1, orba_event_pop_due(q.get(), &code, &pressed, 10, 10000));
  EXPECT_EQ(0x1011, code);
}

// The server time is the low 32 bits of a millisecond clock, and the result is the full value
// closest to now. With now at wrap + 5, the server's 0xFFFFFFF0 belongs to the round before and
// gives wrap - 16, which is 21 ms ago. A value slightly ahead is cut to now, and one too far away
// gives -1.
TEST(ServerTime, UnwrapsNearNowAndNeverInTheFuture) {
  // The cast comes before the shift because shifting a 32-bit int by 32 is undefined.
  const int64_t wrap = (int64_t)1 << 32;
  struct Case {
    uint32_t server;
    int64_t now, expect;
  } cases[] = {
      {1000, 1030, 1000},                           // plain
      {1040, 1030, 1030},                           // a little ahead: now
      {0xFFFFFFF0u, wrap + 5, wrap - 16},           // just before the wrap
      {3, wrap - 2 + 10, wrap + 3},                 // just after it
      {5000, 5000 + 60000, -1},                     // a minute off: another clock
      {0, 3 * wrap + 100, 3 * wrap},                // high epochs
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expect, orba_server_time_ms(c.server, c.now)) << c.server << " " << c.now;
}

}  // namespace
