// The one way to tell the player something: each line goes to the log, the
// console's 1000-line ring and the HUD, which shows the newest few.
#pragma once

constexpr int MSG_RING_LINES = 1000;
constexpr int MSG_LINE_BYTES = 128;
constexpr int MSG_HUD_LINES = 5;
constexpr double MSG_HUD_SECONDS = 2.0;

extern char g_msg_ring[MSG_RING_LINES][MSG_LINE_BYTES];
// The line the next message goes to; the newest is the one before it.
extern int g_msg_head;
// How many of the newest lines the HUD shows (0..MSG_HUD_LINES).
extern int g_msg_visible;
// The g_clock time at which the main loop drops the oldest shown line.
extern double g_msg_hide_time;

// Tells the player one line (the text is never a format); returns the
// new visible count.
int msg_print(const char* text);
// msg_print of a formatted line (at most 1023 bytes of it).
int msg_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The ring line back lines before the head (1 the newest), with the
// remainder taken non-negative, so that it holds after the ring wraps.
const char* msg_ring_line(int back);

// Empties the ring, for tests.
void msg_reset_for_test();
