// Benchmarks on the build's data package.
#pragma once

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/data/folders.h"
#include "base/data/index.h"
#include "tools/ride/ride.h"
#include "tools/trackgen/trackgen.h"

// A benchmark run's own home folder: a new folder under /tmp, named by
// XDG_DATA_HOME while the record lives; then removed, and the variable is
// as it was. Never made inside the home of the run before, so that homes
// do not nest one run deeper each time until their paths grow too long
// for the game's files.
struct BenchHome {
  std::string path;
  explicit BenchHome(const std::string& name) {
    const char* was = getenv("XDG_DATA_HOME");
    had_ = was != nullptr;
    if (had_) saved_ = was;
    std::string pattern = "/tmp/" + name + "-XXXXXX";
    if (mkdtemp(pattern.data())) path = pattern;
    setenv("XDG_DATA_HOME", path.empty() ? "/tmp" : path.c_str(), 1);
    data_folders_reset_for_test();
  }
  ~BenchHome() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
    if (had_)
      setenv("XDG_DATA_HOME", saved_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    data_folders_reset_for_test();
  }
  BenchHome(const BenchHome&) = delete;
  BenchHome& operator=(const BenchHome&) = delete;

 private:
  std::string saved_;
  bool had_ = false;
};

// Makes the build's data folder beside bin/ the second data folder, unless
// QZ_HOME names one, and has the folders and the index read again: an
// earlier benchmark may have left them on a home folder that is gone.
inline void bench_use_data_package() {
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

// The main track loaded headless from the build's data package (or
// RUTLINE_DATA_DIR), once; false when it is not there.
inline bool bench_main_track() {
  static int loaded = -1;
  if (loaded >= 0) return loaded == 1;
  const char* data = getenv("RUTLINE_DATA_DIR");
  setenv("QZ_HOME", data ? data : RUTLINE_BENCH_DATA_DIR, 1);
  setenv("XDG_DATA_HOME", "/tmp/rutline-bench-home", 1);
  data_folders_reset_for_test();
  data_index_reset_for_test();
  ride_world_create();
  loaded = ride_track_load(TRACKGEN_FOLDER);
  return loaded == 1;
}
