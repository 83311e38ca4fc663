/*
 * Opens windows through the platform calls and checks their frames, events, size changes and
 * closing, partly by the order of the log's lines. A frame that was begun is ended before the next
 * begin, except where a test closes the window inside one. Several tests run the same steps for
 * two option strings, one of which turns on the message thread. Events and size changes may arrive
 * late, so the tests poll for them with a limit instead of expecting them at once.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/orba.h"
#include "platform/window_fixture.h"
#include "support/gl_context.h"

namespace {

// Clears to a colour and reads one pixel back.
void expect_clear_reads_back(int width, int height) {
  // Needs a current OpenGL context, which a begun frame or a GlContext provides.
  glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char pixel[4] = {0, 0, 0, 0};
  glReadPixels(width / 2, height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(255, pixel[0]);
  // 0.5 of 255 is 127.5, which may be stored as 127 or 128; 0 and 1 have exact values.
  EXPECT_NEAR(128, pixel[1], 1);
  EXPECT_EQ(0, pixel[2]);
}

// Expects a visible 640x480 OpenGL window and leaves it visible. A failed ASSERT returns only from
// this helper, so the caller still closes the window.
void check_frames_and_visibility(OrbaWindow* window) {
  OrbaFrame* frame = orba_frame_begin(window);
  ASSERT_NE(nullptr, frame);
  // An OpenGL frame has no pixel memory to write to, hence the null pointer and the pitch of 0.
  EXPECT_EQ(nullptr, frame->pixels);
  EXPECT_EQ(640, frame->width);
  EXPECT_EQ(480, frame->height);
  EXPECT_EQ(0, frame->pitch);
  expect_clear_reads_back(frame->width, frame->height);
  EXPECT_EQ(1, orba_frame_end(window));

  orba_window_show_for_test(window, 0);
  // A hidden window gives no frame, and a null frame gets no matching end.
  EXPECT_EQ(nullptr, orba_frame_begin(window));
  orba_window_show_for_test(window, 1);
  frame = orba_frame_begin(window);
  ASSERT_NE(nullptr, frame);
  EXPECT_EQ(1, orba_frame_end(window));

  orba_window_minimize_for_test(window, 1);
  EXPECT_EQ(nullptr, orba_frame_begin(window));
  orba_window_minimize_for_test(window, 0);
  frame = orba_frame_begin(window);
  ASSERT_NE(nullptr, frame);
  EXPECT_EQ(1, orba_frame_end(window));
}

TEST_F(WindowFixture, OpensDrawsAndLogsInOrder) {
  OrbaWindow* window = orba_gl_window_open("Rutline", 640, 480, 32, 8, 24, 8, 0);
  ASSERT_NE(nullptr, window);
  check_frames_and_visibility(window);
  orba_gl_window_close(window);
  // Checked after the close, since the second half of these lines is written by it. Other lines
  // may stand between them.
  EXPECT_TRUE(in_order({"Options:", " threaded: [off]", "Creating window",
                        "Choosing pixel format", "Setting pixel format ",
                        "Creating OpenGL context", "Deleting OpenGL context",
                        "Closing input devices", "Destroying window",
                        "Window shutdown complete"}));
}

TEST_F(WindowFixture, ThreadedOpensDrawsAndCloses) {
  set_options("[threaded:yes]");
  OrbaWindow* window = orba_gl_window_open("Rutline", 640, 480, 32, 8, 24, 8, 0);
  ASSERT_NE(nullptr, window);
  check_frames_and_visibility(window);
  orba_gl_window_close(window);
  // The thread's last line must already be in the log when close returns, so close has to wait for
  // the thread to finish.
  EXPECT_TRUE(in_order({" threaded: [on]", "Starting message processing thread",
                        "Creating window", "Creating OpenGL context",
                        "Deleting OpenGL context", "Setting close flag",
                        "Window shutdown complete", "Message processing thread done"}));
}

// A pixel format no driver has fails the build on either path.
TEST_F(WindowFixture, FailedBuildReturnsNone) {
  for (const char* options : {"", "[threaded:yes]"}) {
    // SetUp runs once per test, not once per pass, so each pass clears the once-per-run state
    // itself before setting its options.
    reset();
    set_options(options);
    // The 64 stands where the other tests pass 16 or 24, and is what makes the format impossible.
    // Null means there is no window to close.
    EXPECT_EQ(nullptr, orba_gl_window_open("Rutline", 640, 480, 32, 8, 64, 8, 0)) << options;
    EXPECT_TRUE(in_order({"Creating window", "Choosing pixel format",
                          "No suitable pixel formats found"}));
  }
}

TEST_F(WindowFixture, CloseButtonQueuesCloseAndKeepsWindow) {
  for (const char* options : {"", "[threaded:yes]"}) {
    reset();
    set_options(options);
    OrbaWindow* window = orba_gl_window_open("Rutline", 320, 240, 32, 0, 16, 0, 0);
    ASSERT_NE(nullptr, window);
    orba_window_close_button_for_test(window);
    int code = 0, pressed = 0, got = 0;
    // The event may come from another thread, so this tries up to 200 times with 1 ms sleeps
    // between.
    for (int i = 0; i < 200 && !got; i++) {
      got = orba_next_event(window, &code, &pressed);
      if (!got) orba_sleep(0, 1000);
    }
    ASSERT_EQ(1, got) << options;
    EXPECT_EQ(ORBA_EVENT_CLOSE, code);
    EXPECT_EQ(1, pressed);
    // The duplicate quit event gives nothing, and the window still draws.
    orba_sleep(0, 20000);
    // The 20 ms sleep gives a second event time to arrive; without it, an empty queue would prove
    // little.
    EXPECT_EQ(0, orba_next_event(window, &code, &pressed));
    OrbaFrame* frame = orba_frame_begin(window);
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(1, orba_frame_end(window));
    orba_gl_window_close(window);
  }
}

// Closing between frame begin and frame end must not wait on the lock the
// caller still holds.
TEST_F(WindowFixture, CloseInsideFrameDoesNotHang) {
  set_options("[threaded:yes]");
  OrbaWindow* window = orba_gl_window_open("Rutline", 320, 240, 32, 0, 16, 0, 0);
  ASSERT_NE(nullptr, window);
  ASSERT_NE(nullptr, orba_frame_begin(window));
  // Returning at all is the result tested here: a close that waited for the frame's lock would
  // never come back.
  orba_gl_window_close(window);
}

TEST_F(WindowFixture, SupportHeaderGivesCurrentContext) {
  GlContext gl;
  ASSERT_TRUE(gl.ok());
  // Reads the pixel at 32,32, half of each size given.
  expect_clear_reads_back(64, 64);
  EXPECT_NE(nullptr, glGetString(GL_VERSION));
}

}  // namespace

namespace {

// Pumps until a frame of the wanted size comes, for at most a second.
bool frame_reaches(OrbaWindow* window, int width, int height) {
  for (int i = 0; i < 500; i++) {
    int code, pressed;
    // Empties the queue and drops what it holds, so a test that wants an event must read it before
    // calling this.
    while (orba_next_event(window, &code, &pressed)) {
    }
    OrbaFrame* frame = orba_frame_begin(window);
    // Null is no failure here: the window may be between states, so the next round tries again.
    if (frame) {
      bool done = frame->width == width && frame->height == height;
      // Ended before returning, so that the caller never inherits an open frame; the size was read
      // while the frame was still open.
      orba_frame_end(window);
      if (done) return true;
    }
    orba_sleep(0, 2000);
  }
  return false;
}

// Under the offscreen driver the desktop (1024x768) is the only mode, so
// every full-screen request takes it without switching the display.
TEST_F(WindowFixture, FullScreenWindowedAndFocus) {
  for (const char* options : {"", "[threaded:yes]"}) {
    SCOPED_TRACE(options);
    reset();
    set_options(options);
    const OrbaDisplayMode* modes = orba_display_modes();
    ASSERT_NE(nullptr, modes);
    int desk_w = modes[0].width, desk_h = modes[0].height;
    OrbaWindow* window = orba_gl_window_open("Rutline", 640, 480, 32, 0, 16, 0, 0);
    ASSERT_NE(nullptr, window);
    // No 800x600 mode is listed, so the request is met by the larger desktop and the frame comes
    // out at the desktop's size.
    EXPECT_EQ(1, orba_window_set_mode(window, 800, 600, ORBA_FULLSCREEN));
    EXPECT_TRUE(frame_reaches(window, desk_w, desk_h));
    // Coming back after another program had the focus enters full screen
    // again at the stored size.
    orba_window_focus_for_test(window, 0);
    orba_window_focus_for_test(window, 1);
    EXPECT_TRUE(frame_reaches(window, desk_w, desk_h));
    EXPECT_EQ(1, orba_window_set_mode(window, 400, 300, 0));
    EXPECT_TRUE(frame_reaches(window, 400, 300));
    EXPECT_TRUE(logged("WM_SIZE message 400x300"));
    // A windowed window ignores focus changes.
    orba_window_focus_for_test(window, 0);
    orba_window_focus_for_test(window, 1);
    EXPECT_TRUE(frame_reaches(window, 400, 300));
    orba_gl_window_close(window);
  }
}

TEST_F(WindowFixture, FixedSizeStaysWindowedAndFullScreenStartsAtTheModeSize) {
  // Flags travel in the same argument as the colour depth, joined to the 32 with a bitwise or.
  OrbaWindow* window = orba_gl_window_open("Rutline", 320, 200, 32 | ORBA_FIXED_SIZE, 0, 16, 0, 0);
  ASSERT_NE(nullptr, window);
  orba_window_set_mode(window, 800, 600, ORBA_FULLSCREEN);
  // The old size is also the expected one, so the first frame could match before a wrong switch
  // took effect; the sleep gives it time to show.
  orba_sleep(0, 20000);
  EXPECT_TRUE(frame_reaches(window, 320, 200));
  orba_gl_window_close(window);

  const OrbaDisplayMode* modes = orba_display_modes();
  window = orba_gl_window_open("Rutline", 800, 600, 32 | ORBA_FULLSCREEN, 0, 16, 0, 0);
  ASSERT_NE(nullptr, window);
  EXPECT_TRUE(frame_reaches(window, modes[0].width, modes[0].height));
  orba_gl_window_close(window);
}

TEST_F(WindowFixture, SoftwareFrameBuffer) {
  for (int bits : {8, 15, 16, 24, 32}) {
    SCOPED_TRACE(bits);
    // A width of 37 makes rows that need padding at most depths: 37 bytes at 8 bits, 74 at 15 and
    // 16, 111 at 24; only the 148 at 32 bits divide by 4.
    OrbaWindow* window = orba_fb_window_open("Rutline", 37, 20, bits);
    ASSERT_NE(nullptr, window);
    OrbaFrame* frame = orba_frame_begin(window);
    ASSERT_NE(nullptr, frame);
    ASSERT_NE(nullptr, frame->pixels);
    EXPECT_EQ(37, frame->width);
    EXPECT_EQ(20, frame->height);
    // 15 bits take two bytes like 16, where 15 / 8 would give one.
    int bytes = bits == 8 ? 1 : bits <= 16 ? 2 : bits / 8;
    EXPECT_GE(frame->pitch, 37 * bytes);
    EXPECT_EQ(0, frame->pitch % 4);
    // Fills whole rows, padding included, so all of pitch times height must be writable.
    memset(frame->pixels, 0x5A, (size_t)frame->pitch * frame->height);
    EXPECT_EQ(1, orba_frame_end(window));
    uint8_t palette[768] = {};
    // Only an 8-bit window takes a palette, 256 entries of three bytes; the other depths answer 0.
    EXPECT_EQ(bits == 8 ? 1 : 0, orba_fb_set_palette(window, palette));
    orba_window_close(window);
  }
  // 12 is not among the depths above, so the open fails and leaves a log line.
  EXPECT_EQ(nullptr, orba_fb_window_open("Rutline", 37, 20, 12));
  EXPECT_TRUE(logged("Can't create DC"));
}

}  // namespace
