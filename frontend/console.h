// The console page: one input line with a history, a scrollable view of
// the message ring, chat to the race server and the slash commands.
#pragma once

#include "base/ui/ui.h"
#include "base/util/core.h"

constexpr int CONSOLE_HISTORY = 100;
constexpr int CONSOLE_LINE_LENGTH = 119;
constexpr int CONSOLE_SCROLL_MAX = 950;

// The input line labelled ">", which the console page shows.
extern UiTextField g_console_input;
// Lines back from the newest of the message ring, 0..CONSOLE_SCROLL_MAX.
extern int g_console_scroll;

// One point of the spectator path: tick, position, orientation quaternion
// (x, y, z, w) and field of view in degrees.
struct CameraKeyframe {
  int tick;
  float position[3];
  float quat[4];
  float fov;
};
// The keyframes in tick order (GrowArray of CameraKeyframe), and whether
// the spectator view follows them.
extern GrowArray g_camera_keys;
extern int g_keycam;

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
// Removes the keyframe nearest g_tick among the two around it.
void console_cmd_deletekey();

// History, input line, scroll, chat clock and keyframes back to the start.
void console_reset_for_test();
