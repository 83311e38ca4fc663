// Time-stamped input events (keys, characters, mouse buttons, the close
// request, device buttons), key and button names with aliases, and
// analogue axes opened by name.
#pragma once

#include <cstdint>

#include "platform/log.h"

struct OrbaWindow;
struct OrbaInputDevice;

// Event codes: 0x00..0xFF typed characters (press only); ORBA_EVENT_KEY +
// PC set-1 scan code (extended keys + 0x100); the window's mouse buttons;
// the close request; device code base | button index.
constexpr int ORBA_EVENT_KEY = 0x1000;
constexpr int ORBA_EVENT_MOUSE_LEFT = 0x2000;
constexpr int ORBA_EVENT_MOUSE_MIDDLE = 0x2001;
constexpr int ORBA_EVENT_MOUSE_RIGHT = 0x2002;
constexpr int ORBA_EVENT_CLOSE = 0xDEAD;

struct OrbaEvent {
  int code;
  int pressed;
  OrbaTime time;
};

// Presses are kept while fewer than ORBA_EVENT_QUEUE_PRESSES events wait
// (auto-repeat presses only below half of that); releases may also use the
// reserve behind them, so a full queue never leaves a key stuck down.
constexpr int ORBA_EVENT_QUEUE_PRESSES = 256;
constexpr int ORBA_EVENT_QUEUE_RESERVE = 256;
constexpr int ORBA_EVENT_QUEUE_SIZE = ORBA_EVENT_QUEUE_PRESSES + ORBA_EVENT_QUEUE_RESERVE;

// A ring of events; a release is stored as the code with bit 31 set.
struct OrbaEventQueue {
  int head;
  int count;
  int32_t code[ORBA_EVENT_QUEUE_SIZE];
  int32_t sec[ORBA_EVENT_QUEUE_SIZE];
  int32_t usec[ORBA_EVENT_QUEUE_SIZE];
};

// Queue primitives; the push functions return 1 when the event was kept.
int orba_event_push(OrbaEventQueue* queue, int code, int pressed, int32_t sec, int32_t usec);
int orba_event_push_repeat(OrbaEventQueue* queue, int code, int32_t sec, int32_t usec);
int orba_event_push_now(OrbaEventQueue* queue, int code, int pressed);
int orba_event_pop(OrbaEventQueue* queue, int* code, int* pressed, int32_t* sec,
                   int32_t* usec);
// Pops only when the oldest event is stamped at or before (sec, usec).
int orba_event_pop_due(OrbaEventQueue* queue, int* code, int* pressed, int32_t sec,
                       int32_t usec);
// The same under the window's event-queue lock.
int orba_queue_event(OrbaWindow* window, int code, int pressed, int32_t sec, int32_t usec);
int orba_queue_event_now(OrbaWindow* window, int code, int pressed);

// The oldest event if it happened at or before the given time; pumps the
// window and polls the devices first.
int orba_next_event_until(OrbaWindow* window, int* code, int* pressed, int32_t sec,
                          int32_t usec);
int orba_next_event(OrbaWindow* window, int* code, int* pressed);

// Names. The window may be null for names that are no device's.
int orba_key_code(OrbaWindow* window, int* code, const char* name);
const char* orba_key_name(OrbaWindow* window, int code);

struct OrbaAxis;
OrbaAxis* orba_axis_open(OrbaWindow* window, const char* name);
void orba_axis_close(OrbaAxis* axis);
int orba_axis_read(OrbaAxis* axis);
// Null-terminated names of every absolute device axis.
const char* const* orba_axis_names(OrbaWindow* window);

int orba_alias(const char* name, const char* target);
const char* orba_alias_lookup(const char* name);

// Stores each text once for the run; null when out of memory.
const char* orba_intern(const char* text);

// The PC set-1 scan code (extended keys + 0x100) of an SDL scancode, 0 for
// none, and back (0 for none).
int orba_scan_code_from_sdl(int sdl_scancode);
int orba_sdl_from_scan_code(int scan_code);

// An X server time stamp (32-bit milliseconds on the monotonic clock) as a
// 64-bit clock value near now, never later than now; -1 when it is too far
// from now to share the clock's base.
int64_t orba_server_time_ms(uint32_t server_ms, int64_t now_ms);

// Test hooks: forget the aliases; make the system key-name table again
// (from the layout now, once video is up; none before).
void orba_aliases_reset_for_test();
void orba_key_names_reset_for_test();
