// Benchmarks on the build's data package.
#pragma once

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "base/data/folders.h"
#include "base/data/index.h"

// Makes the build's data folder beside bin/ the second data folder, unless
// QZ_HOME names one.
inline void bench_use_data_package() {
  static bool done = false;
  if (done) return;
  done = true;
  if (!getenv("QZ_HOME")) {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
      exe[n] = 0;
      std::string dir(exe);
      setenv("QZ_HOME", (dir.substr(0, dir.rfind('/')) + "/../data").c_str(), 1);
    }
  }
  data_folders_reset_for_test();
  data_index_reset_for_test();
}
