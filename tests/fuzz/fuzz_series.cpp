// ".series" files and their standings: the input up to its first zero
// byte is a series file, the rest its standings file. Every loaded series
// then gives its grid and every cell of its table.
#include <cstring>
#include <string>

#include "base/data/folders.h"
#include "base/data/index.h"
#include "base/ui/settings.h"
#include "fuzz/fuzz_support.h"
#include "race/series.h"

static char* g_fuzz_tracks[2] = {const_cast<char*>("ridge"), const_cast<char*>("fixture")};

// The index is built again for every input, so the package folder is an
// empty one of the run's own rather than the whole generated data.
static void prepare() {
  std::string package = std::string(fuzz_folder()) + "/package";
  mkdir(package.c_str(), 0755);
  setenv("QZ_HOME", package.c_str(), 1);
  data_folders_reset_for_test();
  g_track_dirs = g_fuzz_tracks;
  g_setting_track.count = 2;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = (prepare(), true);
  (void)once;
  size_t split = strnlen((const char*)data, size);
  fuzz_write("home/Rutline/fuzz.series", data, split);
  std::string standings = fuzz_folder() + std::string("/home/Rutline/fuzz.series_standings");
  if (split < size) {
    fuzz_write("home/Rutline/fuzz.series_standings", data + split + 1, size - split - 1);
  } else {
    remove(standings.c_str());
  }
  data_index_reset_for_test();
  series_load_all();
  for (int i = 0; i < g_series_count; i++) {
    const Series* series = &g_series[i];
    int lineup[RIDER_SLOTS];
    series_lineup(series, lineup);
    int rounds = series_round_count(series);
    char text[128];
    for (int rider = 0; rider <= series->opponent_count; rider++)
      for (int round = 0; round < rounds; round++) series_cell_text(series, rider, round, text, sizeof text);
    SeriesRow rows[RIDER_SLOTS];
    for (int block = 0; !series_table_block(series, block, rows); block++) {
    }
    for (int e = 0; e < series->event_count; e++) series_event_time_limit(&series->events[e]);
  }
  series_free_all();
  return 0;
}
