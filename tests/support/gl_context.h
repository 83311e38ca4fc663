// A current OpenGL context for tests that draw or upload: a small window
// under SDL's offscreen driver (no X server needed).
//
//   TEST(Textures, Upload) {
//     GlContext gl;
//     ASSERT_TRUE(gl.ok());
//     ... GL calls ...
//   }
//
// The window is 64x64 by default, double buffered, with depth and stencil;
// gl.window() gives the OrbaWindow for frames and events.
#pragma once

#include <cstdlib>

#include "platform/window.h"

class GlContext {
 public:
  explicit GlContext(int width = 64, int height = 64) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    window_ = orba_gl_window_open("test", width, height, 32, 8, 24, 8, 0);
  }
  ~GlContext() { orba_gl_window_close(window_); }
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  bool ok() const { return window_ != nullptr; }
  OrbaWindow* window() const { return window_; }

 private:
  OrbaWindow* window_;
};
