// Linked into every test program: the headless drivers, a private home
// folder and the build's folders, set before main so that they hold
// whether ctest or a developer starts the program. A test that needs a
// real display or driver sets its own variables afterwards.
#include <cstdlib>

namespace {

struct TestEnvironment {
  TestEnvironment() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    setenv("XDG_DATA_HOME", RUTLINE_TEST_HOME, 1);
    setenv("RUTLINE_SOURCE_DIR", RUTLINE_TEST_SOURCE_DIR, 1);
    setenv("RUTLINE_DATA_DIR", RUTLINE_TEST_DATA_DIR, 1);
    setenv("RUTLINE_BIN_DIR", RUTLINE_TEST_BIN_DIR, 1);
  }
};

const TestEnvironment g_test_environment;

}  // namespace
