// The ride's engine sound: every bike's voice synthesised at 60 frames a
// second, as the frame loop would, mixed by the readback driver and heard
// from the chase camera behind the bike of slot 0 or from a fixed point,
// written as a 16-bit stereo WAV file at 44100 Hz.
#pragma once

// After the bikes are placed; listener null for the chase camera. 0 when
// the file or the audio can't be opened (told).
int ride_sound_open(const char* path, const float* listener, int bikes);
// After each tick: the frames that fall due.
void ride_sound_tick();
// Finishes the file; 0 when a write failed (told).
int ride_sound_close();
