// The console page: one input line with a history, a scrollable view of
// the message ring, chat to the race server and the slash commands.
#pragma once

#include "base/ui/ui.h"
#include "base/util/core.h"
#include "frontend/cameras.h"

constexpr int CONSOLE_HISTORY = 100;
constexpr int CONSOLE_LINE_LENGTH = 119;
constexpr int CONSOLE_SCROLL_MAX = 950;

// The input line labelled ">", which the console page shows.
extern UiTextField g_console_input;
// Lines back from the newest of the message ring, 0..CONSOLE_SCROLL_MAX.
extern int g_console_scroll;

// The console page shows this many ring lines above the input line.
constexpr int CONSOLE_PAGE_LINES = 50;
// The text of the page's line (0 the top): the ring's line that far back
// from the scroll position, or, on the bottom line while scrolled back,
// the marker that says newer lines lie below.
const char* console_page_line(int line);
// Draws the console page over the view: the ring's lines and the input
// line, focused while it is the page's item.
void console_draw();

// A key of the console page (event code or character).
void console_key(int key);
// 1 when the line was consumed (it then enters the history), 0 when it
// stays in the input line.
int console_run_line(const char* line);
// Inserts a keyframe after those at or before its tick.
void console_keyframe_insert(const CameraKeyframe* key);
// A keyframe from a camera at pos with yaw and pitch (radians).
CameraKeyframe console_keyframe_make(const float pos[3], float yaw, float pitch, float fov,
                                     int tick);
// Names the recording (".qzdemo" added) from the argument's first word;
// 0 when no demo is being recorded or the name is too long.
int console_cmd_namedemo(const char* argument);
// A keyframe from the free camera at g_tick, in tick order.
void console_cmd_addkey();
// Removes the keyframe nearest g_tick among the two around it.
void console_cmd_deletekey();

// History, input line, scroll, chat clock and keyframes back to the start.
void console_reset_for_test();
