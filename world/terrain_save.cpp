// Saving the editable ground files. Every file is written beside its old
// one first; only when all are written do they replace the old ones, as
// one group, "terrain.png" before "terrain.hf" (whose min and max scale
// the picture).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/data/stream.h"
#include "base/gfx/image.h"
#include "base/util/msg.h"
#include "world/terrain.h"

namespace {

constexpr int NAME_BYTES = 1024;

// The files in the order they are renamed into place.
enum SaveFile { SAVE_PNG, SAVE_HF, SAVE_SHADING, SAVE_SHADINGX2, SAVE_TILEMAP, SAVE_DECALS, SAVE_FILES };
const char* const FILE_NAMES[SAVE_FILES] = {"terrain.png",   "terrain.hf", "shading.ppm",
                                            "shadingx2.ppm", "tilemap",    "decals"};

void full_name(char* out, SaveFile file) {
  snprintf(out, NAME_BYTES, "@%s/%s", g_track_dir ? g_track_dir : "", FILE_NAMES[file]);
}

// The range the picture is scaled to: the one loaded while every height
// lies within what it reads back to (the highest sample's height may lie
// an ulp past the header's maximum), so that a save without a height
// change writes its files byte for byte again; else the heights' own.
// True when the loaded range is kept.
bool range_choose(const Terrain* t, float* low, float* high) {
  size_t count = (size_t)t->samples * t->samples;
  float lo = t->heights[0], hi = t->heights[0];
  bool finite = true;
  for (size_t k = 0; k < count; k++) {
    float h = t->heights[k];
    finite = finite && std::isfinite(h);
    if (h < lo) lo = h;
    if (h > hi) hi = h;
  }
  // A height that is no number spoils the range, and so the save.
  if (!finite) lo = hi = NAN;
  float loaded_lo = t->loaded_min_height, loaded_hi = t->loaded_max_height;
  float top = loaded_lo + (loaded_hi - loaded_lo) * 65535.0f * (1.0f / 65535.0f);
  bool kept = lo >= loaded_lo && hi <= (top > loaded_hi ? top : loaded_hi);
  *low = kept ? loaded_lo : lo;
  *high = kept ? loaded_hi : hi;
  return kept;
}

// Whether the picture name reads as exactly these samples.
bool picture_holds(const char* name, const uint16_t* samples, int side) {
  uint16_t* old = nullptr;
  int width = 0, height = 0;
  if (!image_read_png_gray16(name, &old, &width, &height)) return false;
  bool same = width == side && height == side &&
              memcmp(old, samples, (size_t)side * side * sizeof(uint16_t)) == 0;
  free(old);
  return same;
}

// The bytes of name again as its replacement.
int copy_as_new(const char* name) {
  DataStream* in = data_open(name, "rb");
  DataStream* out = in ? data_replace_open(name) : nullptr;
  int good = out != nullptr;
  char block[65536];
  while (good) {
    size_t got = stream_read(in, block, sizeof block);
    if (!got) break;
    good = stream_write(out, block, got) == got;
  }
  good = good && !stream_past_limit(in);
  if (in) data_close(in);
  return data_replace_close(out) && good;
}

// range_kept: the picture there may hold these samples already (looked at
// only while no edit changed a height since the load).
int write_png(const Terrain* t, const char* name, bool range_kept) {
  size_t count = (size_t)t->samples * t->samples;
  uint16_t* samples = (uint16_t*)mem_alloc_or_die(count * sizeof(uint16_t));
  float range = t->max_height - t->min_height;
  for (size_t k = 0; k < count; k++) {
    float v = range > 0 ? (t->heights[k] - t->min_height) * 65535 / range + 0.5f : 0;
    samples[k] = (uint16_t)(!(v > 0) ? 0 : v > 65535 ? 65535 : v);
  }
  int done;
  // A picture that already holds these samples keeps its bytes: another
  // encoder's compression would change the file, and the track's digest,
  // for a ground that did not change.
  if (range_kept && t->height_version == 1 && picture_holds(name, samples, t->samples)) {
    done = copy_as_new(name);
  } else {
    DataStream* out = data_replace_open(name);
    done = out && image_write_png_gray16_to(out, samples, t->samples, t->samples);
    done = data_replace_close(out) && done;
  }
  free(samples);
  return done;
}

int write_shading(const Terrain* t, DataStream* out, int doubled) {
  size_t count = (size_t)t->samples * t->samples * 3;
  uint8_t* bytes = (uint8_t*)mem_alloc_or_die(count);
  for (size_t k = 0; k < count; k++) {
    int v = doubled ? t->shading[k] * 2 : t->shading[k];
    bytes[k] = (uint8_t)(v > 255 ? 255 : v);
  }
  stream_printf(out, "P6\n%d %d\n255\n", t->samples, t->samples);
  size_t put = stream_write(out, bytes, count);
  free(bytes);
  return put == count;
}

int write_decals(const Terrain* t, DataStream* out) {
  const Decal* decals = (const Decal*)t->decals.items;
  for (int i = 0; i < t->decals.count; i++) {
    const Decal& d = decals[i];
    stream_printf(out, "[%f %f] %f %f %f %s\n", d.x, d.z, d.angle, d.size, d.aspect,
                  d.name ? d.name : "");
  }
  return 1;
}

int write_file(const Terrain* t, SaveFile file, const char* name, bool range_kept) {
  if (file == SAVE_PNG) return write_png(t, name, range_kept);
  DataStream* out = data_replace_open(name);
  if (!out) return 0;
  int written = 1;
  switch (file) {
    case SAVE_HF:
      stream_printf(out, "%d %f %f %f\n", t->size_log2, t->spacing, t->min_height, t->max_height);
      break;
    case SAVE_SHADING:
    case SAVE_SHADINGX2:
      written = write_shading(t, out, file == SAVE_SHADING);
      break;
    case SAVE_TILEMAP: {
      size_t count = (size_t)1 << (2 * t->size_log2);
      written = stream_write(out, t->tile_map, count) == count;
      break;
    }
    default:
      written = write_decals(t, out);
      break;
  }
  return data_replace_close(out) && written;
}

}  // namespace

int terrain_save(Terrain* t) {
  if (!t->heights) return 0;
  float low, high;
  bool range_kept = range_choose(t, &low, &high);
  // A header the loader would refuse is never written: the old track stays.
  if (!terrain_header_ok(t->size_log2, t->spacing, low, high)) {
    msg_print("Heights out of range: 'terrain.hf' not saved");
    return 0;
  }
  t->min_height = low;
  t->max_height = high;
  static const SaveFile WRITE_ORDER[] = {SAVE_HF,        SAVE_PNG,     SAVE_SHADING,
                                         SAVE_SHADINGX2, SAVE_TILEMAP, SAVE_DECALS};
  char names[SAVE_FILES][NAME_BYTES];
  int files = t->has_decals ? SAVE_FILES : SAVE_DECALS;
  for (int f = 0; f < SAVE_FILES; f++) full_name(names[f], (SaveFile)f);
  // One group, begun before the first file is written, so that the renames
  // are all or none and no other save of the folder runs meanwhile (inside
  // the editor's save it joins that one).
  data_replace_group_begin();
  int failed = -1;
  for (SaveFile file : WRITE_ORDER) {
    if (file >= files) continue;
    if (!write_file(t, file, names[file], range_kept)) {
      failed = file;
      break;
    }
  }
  for (int f = 0; failed < 0 && f < files; f++) data_replace_commit(names[f]);
  if (failed >= 0) {
    data_replace_tell(names[failed]);
    for (int f = 0; f < files; f++) data_replace_discard(names[f]);
  }
  return data_replace_group_end(failed < 0);
}
