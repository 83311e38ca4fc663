// Generated tracks for tests, written into the test's own home folder
// (never the game's data folder, where every "terrain.hf" is a track):
//
//   TrackOptions options;          // n = 7 unless told otherwise
//   options.inline_samples = 1;
//   std::string path = test_write_track(options);   // "@ridge"
//   terrain_load(g_terrain, path.c_str(), 1);
#pragma once

#include <cstdlib>
#include <string>

#include "support/files.h"
#include "tools/trackgen/trackgen.h"

// The test home's data folder, ending in "/".
inline std::string test_home_data_folder() {
  const char* home = getenv("XDG_DATA_HOME");
  return std::string(home ? home : "/tmp") + "/Rutline/";
}

// Options for a small fixture: the main track's course over 2^7 cells of
// 16 ft (U = 257), in the folder named.
inline TrackOptions test_track_options(const char* folder = "fixture") {
  TrackOptions options;
  options.folder = folder;
  options.size_log2 = 7;
  options.spacing = 8.0f;
  return options;
}

// Writes the track's folder (and, when asked, the shared tile pictures)
// into the home folder; returns the track path "@" + folder. The ground
// generated goes to *ground when given.
inline std::string test_write_track(const TrackOptions& options, TrackGround* ground = nullptr,
                                    bool shared = false) {
  TrackGround own;
  TrackGround* g = ground ? ground : &own;
  trackgen_ground(options, g);
  TrackFiles files;
  if (shared) trackgen_shared_files(&files);
  trackgen_track_files(options, *g, &files);
  std::string home = test_home_data_folder();
  for (const auto& [path, bytes] : files) test_write_file(home + path, bytes);
  return std::string("@") + options.folder;
}
