// A small valid track folder for the world and bike targets: "fx" in the
// run's home data folder (data folder 0), 257 x 257 samples of 1 ft with
// every file the loader reads, so that one file replaced by the input
// reaches its reader inside a whole load.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_support.h"

// gzip of bytes (level 6, no name, no time stamp).
inline std::string fuzz_gzip(const uint8_t* data, size_t size) {
  z_stream z = {};
  if (deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) abort();
  std::string out(deflateBound(&z, (uLong)size), '\0');
  z.next_in = (Bytef*)data;
  z.avail_in = (uInt)size;
  z.next_out = (Bytef*)out.data();
  z.avail_out = (uInt)out.size();
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) abort();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline std::string fuzz_track_path(const std::string& file) {
  return std::string(fuzz_folder()) + "/home/Rutline/fx/" + file;
}

inline void fuzz_track_put(const std::string& file, const std::string& bytes) {
  mkdir(fuzz_track_path("").c_str(), 0755);
  std::string path = fuzz_track_path(file);
  unlink(path.c_str());
  unlink((path + ".gz").c_str());
  fuzz_write("home/Rutline/fx/" + file, (const uint8_t*)bytes.data(), bytes.size());
}

// The track's files as the generated tracks write them, small.
inline const char* const FUZZ_TRACK_TEXTS[][2] = {
    {"texturelist", "0.8 4 12 fx/loam.png\n1 5 15 fx/grass.png\n"},
    {"timing_gates",
     "startinggate:\n[100 0 60] 0\n[103.5 0 60] 0\n"
     "checkpoints:\n12 [100 0 120] [0 0 1]\n12 [150 0 150] [1 0 0]\n12 [100 0 200] [0 0 -1]\n"
     "firstlap:\n0 100001 2\nnormallap:\n1 2\n"},
    {"statues",
     "[60 0 60] 0 @objects/haybale.wm @objects/haybale.ppm @fx/a.shp\n"
     "[70 0 60] 1 null null @fx/a.shp\n[80 0 90] 2 null null @objects/tent.shp\n"},
    {"flaggers",
     "[90 0 50] [95 0 50] 6 0.5 1.5 @f1.png @f2.png @f3.png @f4.png @f5.png\n"
     "[120 0 50] 6 0.5 @l1.png @l2.png @l3.png @l4.png\n"
     "[130 0 150] 6 0.5 0 -5 1 9 @idle.png @active.png\n"},
    {"billboards", "[40 1 40] 20 0.6 @objects/tree-pine.png\n[50 0 40] 6 0.5 #ff8000#@fan.png\n"},
    {"lighting",
     "sun_vector [-0.64 0.6 0.48]\nflare_element [0 1] [0.9 0.85 0.7] 0.32 @flare/halo.ppm\n"
     "flare_vector [-0.64 0.6 0.48]\nfog [0.7 0.7 0.8] 0.001\n"},
    {"decals", "[30 40] 0.5 4 2 @decals/rut.png\n[60 60] 0 8 0.25 @decals/damp.png\n"},
    {"a.shp", "2\n0 0 0 1 1 25000 2500\n0 1.5 0 0.5 1 25000 2500\n"},
};

// Writes every file of the folder, as made; the ground rises 0.1 ft a foot
// along x with a bump in the middle.
inline void fuzz_track_write() {
  const int n = 7, samples = 2 * (1 << n) + 1;
  std::string hf = "7 1.0 0.0 25.6\n:";
  for (int z = 0; z < samples; z++)
    for (int x = 0; x < samples; x++) {
      int bump = (x - 128) * (x - 128) + (z - 128) * (z - 128) < 400 ? 4000 : 0;
      int v = (int)(x * 65535.0 / 256.0 * 0.9 + 0.5) + bump;
      hf += (char)(v & 255);
      hf += (char)(v >> 8);
    }
  fuzz_track_put("terrain.hf", hf);
  fuzz_track_put("shading.ppm", "P6\n257 257\n255\n" + std::string((size_t)samples * samples * 3, '\x80'));
  std::string tiles((size_t)1 << (2 * n), '\0');
  for (size_t k = 0; k < tiles.size(); k += 7) tiles[k] = 1;
  fuzz_track_put("tilemap", tiles);
  for (const auto& file : FUZZ_TRACK_TEXTS) fuzz_track_put(file[0], file[1]);
}

// The folder written and loaded as the current track, once per run; the
// object readers place what they read on its ground.
#include "base/util/msg.h"
#include "world/terrain.h"
#include "world/track.h"

inline void fuzz_track_loaded() {
  static bool loaded = false;
  if (loaded) return;
  fuzz_track_write();
  g_track_dir = "fx";
  if (!track_load()) {
    for (int i = 0; i < g_msg_head; i++) fprintf(stderr, "%s\n", g_msg_ring[i]);
    abort();
  }
  loaded = true;
}
