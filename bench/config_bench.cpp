// The settings file read and written whole: the file the built-in values
// give, and the same file with many unknown lines, which each cost one
// look-up of every key.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/data/folders.h"
#include "base/data/index.h"
#include "base/ui/settings.h"
#include "frontend/config.h"
#include "support/files.h"

namespace {

// A private home folder holding "@config" with the built-in values and
// unknown extra lines.
std::string config_home(int unknown_lines) {
  static std::string home;
  if (home.empty()) {
    char pattern[] = "/tmp/rutline-config-bench-XXXXXX";
    home = mkdtemp(pattern) ? pattern : "/tmp";
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("QZ_HOME", home.c_str(), 1);
    data_folders_reset_for_test();
    data_index_reset_for_test();
    atexit([] { test_remove_folder(home); });
  }
  settings_reset_for_test();
  config_write();
  std::string path = home + "/Rutline/config";
  std::string text = test_read_file(path);
  for (int i = 0; i < unknown_lines; i++)
    text += "unknown_setting_" + std::to_string(i) + "=some value\n";
  test_write_file(path, text);
  return path;
}

void BM_ConfigRead(benchmark::State& state) {
  config_home(static_cast<int>(state.range(0)));
  for (auto _ : state) config_read();
  state.SetComplexityN(state.range(0));
  settings_reset_for_test();
}
BENCHMARK(BM_ConfigRead)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Includes flushing the file to the disk, as every safe save does.
void BM_ConfigWrite(benchmark::State& state) {
  config_home(0);
  for (auto _ : state) benchmark::DoNotOptimize(config_write());
  settings_reset_for_test();
}
BENCHMARK(BM_ConfigWrite)->Unit(benchmark::kMicrosecond);

}  // namespace
