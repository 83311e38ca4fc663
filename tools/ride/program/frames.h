// The ride's frames: a picture every eighth tick of the ride, drawn by the
// scene renderer from the chase camera behind the bike of one slot (0
// unless told), as the game's chase view draws it, in the pictures tool's
// offscreen window.
#pragma once

// Opens the window before the track loads, so that the track's textures
// and models reach the GL context; 0 when there is none (told).
int ride_frames_open(int width, int height, const char* log_path);
// The slot whose bike the camera follows from the next start on.
void ride_frames_follow(int slot);
// After the race started: the ground's textures composed for the first
// view, and the picture of this tick.
int ride_frames_start(const char* folder);
// After each tick: a frame drawn every second tick, as a display of 64
// frames a second would, and every eighth tick's written as
// "frame-TTTTT.png" (TTTTT the tick); 0 when a picture can't be written.
int ride_frames_tick(const char* folder);
// The pictures written so far.
int ride_frames_written();
void ride_frames_close();
