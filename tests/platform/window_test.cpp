#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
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
  glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char pixel[4] = {0, 0, 0, 0};
  glReadPixels(width / 2, height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(255, pixel[0]);
  EXPECT_NEAR(128, pixel[1], 1);
  EXPECT_EQ(0, pixel[2]);
}

void check_frames_and_visibility(OrbaWindow* window) {
  OrbaFrame* frame = orba_frame_begin(window);
  ASSERT_NE(nullptr, frame);
  EXPECT_EQ(nullptr, frame->pixels);
  EXPECT_EQ(640, frame->width);
  EXPECT_EQ(480, frame->height);
  EXPECT_EQ(0, frame->pitch);
  expect_clear_reads_back(frame->width, frame->height);
  EXPECT_EQ(1, orba_frame_end(window));

  orba_window_show_for_test(window, 0);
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
  EXPECT_TRUE(in_order({" threaded: [on]", "Starting message processing thread",
                        "Creating window", "Creating OpenGL context",
                        "Deleting OpenGL context", "Setting close flag",
                        "Window shutdown complete", "Message processing thread done"}));
}

// A pixel format no driver has fails the build on either path.
TEST_F(WindowFixture, FailedBuildReturnsNone) {
  for (const char* options : {"", "[threaded:yes]"}) {
    reset();
    set_options(options);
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
    for (int i = 0; i < 200 && !got; i++) {
      got = orba_next_event(window, &code, &pressed);
      if (!got) orba_sleep(0, 1000);
    }
    ASSERT_EQ(1, got) << options;
    EXPECT_EQ(ORBA_EVENT_CLOSE, code);
    EXPECT_EQ(1, pressed);
    // The duplicate quit event gives nothing, and the window still draws.
    orba_sleep(0, 20000);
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
  orba_gl_window_close(window);
}

TEST_F(WindowFixture, SupportHeaderGivesCurrentContext) {
  GlContext gl;
  ASSERT_TRUE(gl.ok());
  expect_clear_reads_back(64, 64);
  EXPECT_NE(nullptr, glGetString(GL_VERSION));
}

}  // namespace
