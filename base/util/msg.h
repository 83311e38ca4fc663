// The one way to tell the player something: each line goes to the log, the
// console's 1000-line ring and the HUD, which shows the newest few.
#pragma once

#include <cstddef>

#include "platform/log.h"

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

// The limit on lines from outside, so that no stream of datagrams can fill
// the log, the ring or the HUD while no line a person could send is lost:
// a line identical to the last one written of its kind (or sender) within
// this time, or any further line of one server message kind within it,
// is counted instead of written; the count is told at most this often, as
// "... (N more lines like this)" or what else was counted.
constexpr double MSG_REPEAT_SECONDS = 1.0;
// More lines than this within MSG_REPEAT_SECONDS from one sender are past
// any person's rate: they are counted, and told as "N lines from NAME not
// shown".
constexpr int MSG_SENDER_LINES = 5;
// Kinds of msg_print_kind: 0 the game's own lines; 1..MSG_KINDS - 1 the
// lines that a network message of that kind causes.
constexpr int MSG_KINDS = 512;
// Bytes of outside texts other than printable ASCII are shown as this.
constexpr char MSG_PLACEHOLDER = ORBA_TEXT_PLACEHOLDER;

// Tells the player one line (the text is never a format); returns the
// new visible count.
int msg_print(const char* text);
// msg_print of a formatted line (at most 1023 bytes of it).
int msg_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A line caused by a network message of this kind: limited per kind, so
// that no stream of datagrams can fill the log, the ring or the HUD.
int msg_print_kind(int kind, const char* text);
int msg_printf_kind(int kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A line a person sent (a chat line), limited per sender ("" for the
// server's own): only repeats and a rate beyond a person's are counted.
int msg_print_from(const char* sender, const char* text);
// Tells the counts whose second is over; every program that prints calls
// it at least once a second (the frame loop every frame).
void msg_tell_repeats();

// A text from outside (a packet, another player, a file) as one line of
// printable ASCII, the one form such a text takes wherever it enters: at
// most length bytes of text (it ends at a NUL), every byte outside
// 0x20..0x7E as MSG_PLACEHOLDER (C0 and C1 controls, DEL, and each byte
// of a UTF-8 character, bidi and zero-width marks included), except one
// line end at the very end ("\n" or "\r\n") when keep_line_end is set,
// which becomes "\n". Writes at most size - 1 bytes and the terminator;
// returns the bytes written.
size_t msg_clean(char* out, size_t size, const char* text, size_t length, bool keep_line_end);

// The ring line back lines before the head (1 the newest), with the
// remainder taken non-negative, so that it holds after the ring wraps.
const char* msg_ring_line(int back);

// Empties the ring and forgets the repeats, for tests.
void msg_reset_for_test();
