// The platform layer's lowest services: the log file, the layer's settings
// from ORBA_OPTIONS, the clock and sleep, the fatal message box and locks.
#pragma once

#include <cstdint>

// A point or span of time: seconds and microseconds (0..999999).
struct OrbaTime {
  int32_t sec;
  int32_t usec;
};

struct OrbaLock;

// The bytes any text may show: the font draws printable ASCII only, and a
// terminal reading the log or a file takes any other byte (C0 and C1
// controls, raw or inside UTF-8) as a command.
inline bool orba_text_printable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }
// What stands for a byte that is not printable.
constexpr char ORBA_TEXT_PLACEHOLDER = '?';

// printf-style; one time-stamped entry, every byte but printable ASCII,
// line feeds and tabs written as the placeholder. A null format closes
// the log.
int orba_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void orba_error(const char* text);
const char* orba_last_error();

int orba_option_bool(const char* name, int fallback);
int orba_option_int(const char* name, int fallback);

int orba_time_now(int32_t* sec, int32_t* usec);
// The same clock as a 64-bit millisecond count.
int64_t orba_time_ms();
void orba_sleep(int32_t sec, int32_t usec);

int orba_message_box(const char* caption, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

OrbaLock* orba_lock_create();
int orba_lock_take(OrbaLock* lock);
void orba_lock_release(OrbaLock* lock);
void orba_lock_destroy(OrbaLock* lock);

// Test hooks. A clock hook replaces the monotonic millisecond clock; a
// message-box hook replaces the modal box (which would hang a headless run).
using OrbaClockHook = int64_t (*)();
using OrbaMessageBoxHook = int (*)(const char* caption, const char* text);
void orba_time_set_hook(OrbaClockHook hook);
// A sleep hook takes every orba_sleep in place of the wait on the clock, so
// that a fake clock can be advanced by the span instead of hanging.
using OrbaSleepHook = void (*)(int32_t sec, int32_t usec);
void orba_sleep_set_hook(OrbaSleepHook hook);
void orba_message_box_set_hook(OrbaMessageBoxHook hook);
// Forget the once-per-run state: the log set-up and the options text.
void orba_log_reset_for_test();
void orba_options_reset_for_test();
