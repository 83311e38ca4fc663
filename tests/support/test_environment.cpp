// Linked into every test program: the headless drivers, a private home
// folder and the build's folders, set before main so that they hold
// whether ctest or a developer starts the program. A test that needs a
// real display or driver sets its own variables afterwards.
//
// ctest runs every test case of a program as its own process, many at
// once, so the home folder is private to the process: cases never share
// a log file or saved files.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/files.h"

namespace {

struct TestEnvironment {
  TestEnvironment() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    std::string home = std::string(RUTLINE_TEST_HOME) + "/" + std::to_string(getpid());
    test_make_folders(home + "/");
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("RUTLINE_SOURCE_DIR", RUTLINE_TEST_SOURCE_DIR, 1);
    setenv("RUTLINE_DATA_DIR", RUTLINE_TEST_DATA_DIR, 1);
    setenv("RUTLINE_BIN_DIR", RUTLINE_TEST_BIN_DIR, 1);
  }
};

const TestEnvironment g_test_environment;

}  // namespace
