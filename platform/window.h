// The window with its OpenGL context (or software frame buffer), full
// screen and display modes, and the frame protocol: frame begin hands out
// the drawing size and holds the window lock until frame end swaps.
#pragma once

#include "platform/log.h"

struct OrbaWindow;

struct OrbaFrame {
  void* pixels;  // none for OpenGL windows
  int width;
  int height;
  int pitch;  // bytes per row; 0 for OpenGL windows
  int reserved;
};

struct OrbaDisplayMode {
  int width;
  int height;
  int bits;
};

// Creation flags: the low byte is the colour depth in bits.
constexpr int ORBA_FIXED_SIZE = 0x100;
constexpr int ORBA_FULLSCREEN = 0x200;

OrbaWindow* orba_gl_window_open(const char* title, int width, int height, int flags,
                                int alpha_bits, int depth_bits, int stencil_bits,
                                int accum_bits);
void orba_gl_window_close(OrbaWindow* window);

// Software frame buffer of 8, 15, 16, 24 or 32 bits per pixel, rows top
// first; closed with orba_window_close. An 8-bit window takes its palette
// (256 entries of red, green, blue) through orba_fb_set_palette.
OrbaWindow* orba_fb_window_open(const char* title, int width, int height, int flags);
int orba_fb_set_palette(OrbaWindow* window, const uint8_t* rgb_256x3);

// None when nothing can be drawn (no surface, minimised, hidden or
// suspended); otherwise the window lock is held until orba_frame_end.
OrbaFrame* orba_frame_begin(OrbaWindow* window);
int orba_frame_end(OrbaWindow* window);

// Asks for full screen (ORBA_FULLSCREEN in flags) or windowed with that
// client size; the switch happens on the thread that pumps the window.
int orba_window_set_mode(OrbaWindow* window, int width, int height, int flags);

// The desktop mode first, then every other listed mode; ended by an
// all-zero entry. Made once and kept.
const OrbaDisplayMode* orba_display_modes();

// The native window (an SDL_Window).
void* orba_window_handle(OrbaWindow* window);

OrbaWindow* orba_window_create(const char* title, int width, int height, int flags);
void orba_window_close(OrbaWindow* window);
void orba_pump_messages(OrbaWindow* window);

// Pure parts, also used by the tests.
// A mode as the display reports it.
struct OrbaModeInfo {
  int width;
  int height;
  int bits;
  int hz;
};
// The full-screen size for a request: among the modes (ended by an all-zero
// entry) at least as large, the least width + height, the first on a tie;
// otherwise, or when width or height is 0, the desktop size. Returns 1 when
// the display must switch (the chosen size differs from the desktop's).
int orba_display_mode_choose(const OrbaDisplayMode* modes, int width, int height,
                             int desktop_width, int desktop_height, int* out_width,
                             int* out_height);
// The mode list from a desktop mode (null when unknown) and the reported
// modes, logging each; malloc'd, null when out of memory.
OrbaDisplayMode* orba_display_modes_build(const OrbaModeInfo* desktop,
                                          const OrbaModeInfo* modes, int count);

// Test hooks: hide or show the window, minimise or restore it, press its
// close button, give or take its focus; each runs on the pumping thread
// and waits until handled.
void orba_window_show_for_test(OrbaWindow* window, int shown);
void orba_window_minimize_for_test(OrbaWindow* window, int minimized);
void orba_window_close_button_for_test(OrbaWindow* window);
void orba_window_focus_for_test(OrbaWindow* window, int gained);
// Forget the cached mode list and the once-per-run option reading.
void orba_window_reset_for_test();
