// What the pictures tools share: an OpenGL window under SDL's offscreen
// driver, set up as start-up sets up the game's (capabilities, shader
// programs, fonts, the title picture, the window size the views read),
// the back buffer of a frame written as a PNG file, and the test that the
// ground's textures have all been composed.
#pragma once

#include "platform/window.h"

struct Terrain;

// The window, width x height pixels; SDL's offscreen driver unless
// SDL_VIDEODRIVER names another. With a log path the log goes there.
// 0 when no GL window opens, told on standard error.
OrbaWindow* shots_window_open(const char* name, int width, int height, const char* log_path);

// Between orba_frame_begin and orba_frame_end: the frame drawn so far into
// an RGB PNG file; 0 when the file can't be written, told on standard
// error.
int shots_frame_write(const char* path, int width, int height);

// A camera's rotation looking along forward (any length): columns right,
// up and back, right level; straight down has north up.
void shots_camera_rotation(const float* forward, float* rotation);

// 1 when no far block waits and no clip texture is invalid or stale: the
// next frame shows the ground finished.
int shots_ground_settled(const Terrain* terrain);
