/*
 * Holds input events in a ring of fixed size and hands them out oldest first. The push and pop
 * primitives work on a bare queue and take no lock; the window-level functions wrap them in the
 * window's queue_lock. A caller asking for the next event goes through next_event, which tries the
 * queue, then the message pump, then the device poll, and stops at the first one that yields an
 * event.
 */
#include <cstdint>

#include "platform/input.h"
#include "platform/window_record.h"

namespace {

// Marks a release inside the stored code, so event codes must leave bit 31 clear; popping strips
// it again.
const uint32_t RELEASE_BIT = 0x80000000u;

bool stamp_after(int32_t sec, int32_t usec, int32_t limit_sec, int32_t limit_usec) {
  return sec > limit_sec || (sec == limit_sec && usec > limit_usec);
}

// Does not check for room: callers compare count with their limit first, or the oldest event would
// be overwritten. With head 510 and count 5 the slot is 515 % 512 = 3.
int store(OrbaEventQueue* queue, int code, int pressed, int32_t sec, int32_t usec) {
  int slot = (queue->head + queue->count) % ORBA_EVENT_QUEUE_SIZE;
  uint32_t stored = (uint32_t)code;
  if (!pressed) stored |= RELEASE_BIT;
  queue->code[slot] = (int32_t)stored;
  queue->sec[slot] = sec;
  queue->usec[slot] = usec;
  queue->count++;
  return 1;
}

}  // namespace

// With 300 events waiting a press is refused but a release is still kept; at 512 both are refused.
int orba_event_push(OrbaEventQueue* queue, int code, int pressed, int32_t sec, int32_t usec) {
  int limit = pressed ? ORBA_EVENT_QUEUE_PRESSES : ORBA_EVENT_QUEUE_SIZE;
  if (queue->count >= limit) return 0;
  return store(queue, code, pressed, sec, usec);
}

// A held key's repeats are the least useful input, so they give way first.
int orba_event_push_repeat(OrbaEventQueue* queue, int code, int32_t sec, int32_t usec) {
  if (queue->count >= ORBA_EVENT_QUEUE_PRESSES / 2) return 0;
  return store(queue, code, 1, sec, usec);
}

int orba_event_push_now(OrbaEventQueue* queue, int code, int pressed) {
  int32_t sec, usec;
  orba_time_now(&sec, &usec);
  return orba_event_push(queue, code, pressed, sec, usec);
}

int orba_event_pop(OrbaEventQueue* queue, int* code, int* pressed, int32_t* sec,
                   int32_t* usec) {
  if (queue->count == 0) return 0;
  int slot = queue->head;
  uint32_t stored = (uint32_t)queue->code[slot];
  *code = (int)(stored & ~RELEASE_BIT);
  *pressed = (stored & RELEASE_BIT) ? 0 : 1;
  *sec = queue->sec[slot];
  *usec = queue->usec[slot];
  queue->head = (slot + 1) % ORBA_EVENT_QUEUE_SIZE;
  queue->count--;
  return 1;
}

int orba_event_pop_due(OrbaEventQueue* queue, int* code, int* pressed, int32_t sec,
                       int32_t usec) {
  if (queue->count == 0) return 0;
  int slot = queue->head;
  // Only the head is examined, so a later-stamped head holds back whatever is behind it. A stamp
  // equal to the limit counts as due.
  if (stamp_after(queue->sec[slot], queue->usec[slot], sec, usec)) return 0;
  int32_t s, u;
  return orba_event_pop(queue, code, pressed, &s, &u);
}

int orba_queue_event(OrbaWindow* window, int code, int pressed, int32_t sec, int32_t usec) {
  orba_lock_take(window->queue_lock);
  int kept = orba_event_push(&window->queue, code, pressed, sec, usec);
  orba_lock_release(window->queue_lock);
  return kept;
}

// The time is read before the lock is taken, so waiting for the lock does not delay the stamp.
int orba_queue_event_now(OrbaWindow* window, int code, int pressed) {
  int32_t sec, usec;
  orba_time_now(&sec, &usec);
  return orba_queue_event(window, code, pressed, sec, usec);
}

namespace {

int pop_under_lock(OrbaWindow* window, int* code, int* pressed, bool until, int32_t sec,
                   int32_t usec) {
  orba_lock_take(window->queue_lock);
  int32_t s, u;
  int got = until ? orba_event_pop_due(&window->queue, code, pressed, sec, usec)
                  : orba_event_pop(&window->queue, code, pressed, &s, &u);
  orba_lock_release(window->queue_lock);
  return got;
}

int next_event(OrbaWindow* window, int* code, int* pressed, bool until, int32_t sec,
               int32_t usec) {
  if (!window) return 0;
  // What is queued is older than anything a pump would add, so it is
  // handed out first; the pump runs once the queue has nothing due, which
  // keeps a step's events to one pump instead of one each.
  if (pop_under_lock(window, code, pressed, until, sec, usec)) return 1;
  // No lock is held here across the pump or the poll, since orba_queue_event takes it for itself.
  orba_pump_messages(window);
  if (pop_under_lock(window, code, pressed, until, sec, usec)) return 1;
  orba_devices_poll(window);
  return pop_under_lock(window, code, pressed, until, sec, usec);
}

}  // namespace

int orba_next_event_until(OrbaWindow* window, int* code, int* pressed, int32_t sec,
                          int32_t usec) {
  return next_event(window, code, pressed, true, sec, usec);
}

int orba_next_event(OrbaWindow* window, int* code, int* pressed) {
  return next_event(window, code, pressed, false, 0, 0);
}
