// What the game records of itself: video frames on standard output, the
// raw mixed sound of every ticked step, and screenshots.
#pragma once

// Opens the raw-audio file (a data name) and the readback mixer; a file
// that cannot be opened is told and the game runs without it. 1 when audio
// is open.
int record_audio_open(const char* name);
void record_audio_close();
// After a step in which a tick ran: one step of mixed sound to the file.
void record_audio_step();
// The frame just drawn as a P6 picture, top row first, flushed.
void record_video_frame(int width, int height);
// Asks for a screenshot of the next drawn frame.
void screenshot_save();
// Called after the menus are drawn: writes the asked-for screenshot.
void record_screenshot_frame();
// The next screenshot number from the data names: 1 + the largest
// "screenshot<number>" found, 1 when none.
int screenshot_first_number(const char* const* names);
void record_reset_for_test();
