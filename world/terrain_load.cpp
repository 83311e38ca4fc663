// Loading and freeing the ground: heights, radii, render mode, shading,
// tiles, tile map, low-detail textures, shadows, placeholders and decals.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/data/stream.h"
#include "base/gfx/image.h"
#include "base/gfx/texture.h"
#include "base/ui/ui.h"
#include "base/util/msg.h"
#include "base/util/rmd160.h"
#include "platform/log.h"
#include "world/decal_bins.h"
#include "world/ground_lod.h"
#include "world/terrain.h"
#include "world/terrain_gl.h"

namespace {

constexpr int NAME_BYTES = 1024;

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
  char line[NAME_BYTES];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  msg_print(line);
}

void log_memory(const char* when) {
  if (g_debug_level >= 1) orba_log("%lu bytes texture memory used %s\n", (unsigned long)g_texture_memory, when);
}

// Each failing step of terrain_load ends here. A half-built ground can be freed at any stage
// because reset cleared its pointers and ids before the first step.
int fail(Terrain* t, DataStream* stream) {
  data_close(stream);
  terrain_free(t);
  return 0;
}

void* zeroed(size_t bytes) {
  void* block = mem_alloc_or_die(bytes ? bytes : 1);
  memset(block, 0, bytes);
  return block;
}

// A zeroed bit set of whole 32-bit words: 33 bits take (33 + 31) / 32 = 2 words, 8 bytes.
uint32_t* bits(int count) { return (uint32_t*)zeroed(((size_t)count + 31) / 32 * 4); }

// Null pointers and zero ids are what the freeing code tests, so this must run before anything in
// the load can fail.
void reset(Terrain* t) {
  memset(t, 0, sizeof *t);
  t->camera_cell_x = t->camera_cell_z = TERRAIN_CELL_UNKNOWN;
  t->texture_size = 128;
}

// Low byte first, the order in which inline samples lie in their file, so the same samples give
// the same digest from either source.
void hash_sample(Rmd160Context* context, uint16_t v) {
  uint8_t two[2] = {(uint8_t)v, (uint8_t)(v >> 8)};
  rmd160_update(context, two, 2);
}

// Sample 0 gives min_height and 65535 gives max_height, the latter within rounding.
float height_of(const Terrain* t, uint16_t v) {
  return t->min_height + (t->max_height - t->min_height) * (float)v * (1.0f / 65535.0f);
}

// The U x U inline samples, or null (nothing built) when the file holds
// fewer than its header asks for: a cut file is refused before its whole
// field is made. A plain file's size tells so before anything is read.
uint8_t* read_inline_samples(DataStream* stream, size_t count) {
  int64_t left = stream_bytes_left(stream);
  uint8_t* raw = nullptr;
  // A negative count does not refuse the file: the read goes ahead, and a short result tells that
  // the samples were cut. On success the buffer belongs to the caller.
  if (left < 0 || (uint64_t)left >= count * 2) {
    raw = (uint8_t*)mem_alloc_or_die(count * 2);
    if (stream_read(stream, raw, count * 2) == count * 2) return raw;
  }
  free(raw);
  msg_print("Heights end early in 'terrain.hf'");
  msg_print("Error reading heights");
  return nullptr;
}

void inline_heights(Terrain* t, const uint8_t* raw, Rmd160Context* context) {
  size_t count = (size_t)t->samples * t->samples;
  rmd160_update(context, raw, count * 2);
  // Samples are little-endian whatever the machine: bytes 0x34, 0x12 make 0x1234.
  for (size_t k = 0; k < count; k++) t->heights[k] = height_of(t, (uint16_t)(raw[2 * k] | raw[2 * k + 1] << 8));
}

// A picture that cannot be read (cut, damaged, missing) fails the load: a
// flat ground in its place would be saved over the track's own.
bool read_png_heights(Terrain* t, const char* track_path, Rmd160Context* context) {
  char name[NAME_BYTES];
  snprintf(name, sizeof name, "%s/terrain.png", track_path);
  uint16_t* png = nullptr;
  int width = 0, height = 0;
  int U = t->samples;
  if (!image_read_png_gray16(name, &png, &width, &height)) {
    msg_print("Can't read 'terrain.png'");
    msg_print("Error reading heights");
    return false;
  }
  for (int z = 0; z < U; z++)
    for (int x = 0; x < U; x++) {
      // A picture smaller than the ground repeats its last row and column; a larger one is cut to
      // the first U of each.
      int row = z < height ? z : height - 1, column = x < width ? x : width - 1;
      uint16_t v = png[(size_t)row * width + column];
      hash_sample(context, v);
      t->heights[x + (size_t)U * z] = height_of(t, v);
    }
  free(png);
  return true;
}

// The header and, for inline heights, their bytes (*raw, the caller's);
// nothing of the field is built yet.
int load_height_header(Terrain* t, const char* track_path, uint8_t** raw) {
  DataStream* stream = track_file_open(track_path, "terrain.hf", "rb", 1);
  if (!stream) return 0;
  int n = 0;
  float spacing = 0, low = 0, high = 0;
  int got = stream_scanf(stream, "%d %f %f %f ", &n, &spacing, &low, &high);
  if (got != 4 || !terrain_header_ok(n, spacing, low, high)) {
    msg_print("Bad height field parameters");
    msg_print("Error reading heights");
    data_close(stream);
    return 0;
  }
  // The blank that ends the scan format has already skipped white space, so this is the first
  // character after the numbers. A ':' means inline samples follow directly; anything else, end of
  // file included, sends build_heights to the picture.
  int c = stream_getc(stream);
  int U = 2 * (1 << n) + 1;
  *raw = nullptr;
  if (c == ':' && !(*raw = read_inline_samples(stream, (size_t)U * U))) {
    data_close(stream);
    return 0;
  }
  data_close(stream);
  t->spacing = spacing;
  t->size_log2 = n;
  t->samples = 2 * (1 << n) + 1;
  t->cell_size = 2 * spacing;
  // With n 8 and spacing 1 there are 513 samples a side, 512 steps between them and a world size
  // of 512. Each cell spans two steps, which leaves 256 cells a side.
  t->world_size = (float)(2 << n) * spacing;
  t->max_height = high;
  t->min_height = low;
  // The header's range is kept apart from min_height and max_height because terrain_save may
  // change those, and compares the heights with the loaded range first.
  t->loaded_min_height = low;
  t->loaded_max_height = high;
  t->ground_detail = g_ground_detail;
  // A save takes version 1 to mean that no height was edited since the load, and may then keep the
  // picture's bytes.
  t->height_version = 1;
  t->radius_version = 0;
  t->lod_resume = {n, 0, 0, 0, 0.0f, 0, 0};
  return 1;
}

// The heights (inline from raw, which it frees, or from "terrain.png")
// and the radii; false when the picture cannot be read.
bool build_heights(Terrain* t, const char* track_path, uint8_t* raw) {
  int n = t->size_log2;
  size_t count = (size_t)t->samples * t->samples;
  t->heights = (float*)mem_alloc_or_die(count * sizeof(float));
  int nodes = terrain_node_count(n);
  t->lod_split = bits(nodes);
  Rmd160Context context;
  rmd160_init(&context);
  // Null raw selects the picture. Otherwise the buffer's ownership ends here, once the heights are
  // made.
  if (raw) {
    inline_heights(t, raw, &context);
    free(raw);
  } else if (!read_png_heights(t, track_path, &context)) {
    return false;
  }
  rmd160_final(&context);
  if (g_debug_level == 2) {
    // Twenty bytes at two digits each, plus the final null. Each snprintf overwrites the null left
    // by the one before.
    char hex[41];
    for (int k = 0; k < 20; k++) snprintf(hex + 2 * k, 3, "%02x", context.digest[k]);
    orba_log("%s\n", hex);
  }
  t->lod_radius = (float*)zeroed((size_t)nodes * sizeof(float));
  t->lod_radius_next = (float*)zeroed((size_t)nodes * sizeof(float));
  ground_lod_errors(t, TERRAIN_BUDGET_ALL);
  return true;
}

// Must run before tiles, low-detail blocks and decals are loaded, since they choose their storage
// by render_mode. A request for mode 3 without a framebuffer falls back to mode 1, not 2. Only
// mode 3 takes the configured texture size uncut; the others stop at 256.
void choose_render_mode(Terrain* t, int requested) {
  unsigned framebuffer = requested == 3 ? terrain_gl_framebuffer() : 0;
  int size = g_ground_texture_size;
  if (framebuffer) {
    t->render_mode = 3;
    t->framebuffer = framebuffer;
    t->texture_size = size;
    msg_print("Terrain texture rendering with framebuffer objects");
    return;
  }
  t->render_mode = requested == 2 ? 2 : 1;
  t->texture_size = size < 256 ? size : 256;
  msg_print(t->render_mode == 2 ? "Terrain texture rendering with CopyTexSubImage"
                                : "Terrain texture rendering with TexSubImage");
  if (t->render_mode == 2 && g_window_width > 0 && g_window_height > 0) {
    // The copy reads T x T pixels of the back buffer: T must fit the frame.
    int side = g_window_width < g_window_height ? g_window_width : g_window_height;
    // The largest power of two within the shorter side: a 320x200 window gives 128, so a size of
    // 256 drops to 128.
    int fit = 1;
    while (fit * 2 <= side) fit *= 2;
    if (fit < t->texture_size) t->texture_size = fit;
    orba_log("Ground textures of %d texels for a %dx%d frame\n", t->texture_size, g_window_width,
             g_window_height);
  }
}

// Memory holds the scale of "shadingx2.ppm", which is preferred. Samples from "shading.ppm" are
// halved to match, 200 becoming 100, and the save doubles them again for that file.
int load_shading(Terrain* t, const char* track_path) {
  DataStream* stream = track_file_open(track_path, "shadingx2.ppm", "rb", 0);
  int halve = !stream;
  if (!stream) stream = track_file_open(track_path, "shading.ppm", "rb", 1);
  if (!stream) return 0;
  int width = 0, height = 0;
  int read = image_read_rgb_stream(stream, &t->shading, &width, &height);
  data_close(stream);
  if (!read) {
    // Keeps terrain_free from being handed whatever a failed read left in the pointer. After a
    // size mismatch the pointer is kept, so that the picture is freed.
    t->shading = nullptr;
    msg_print("Error reading shading");
    return 0;
  }
  if (width != t->samples || height != t->samples) {
    say("Bad shading dimensions (%dx%d)", width, height);
    return 0;
  }
  if (halve)
    for (size_t k = 0; k < (size_t)width * height * 3; k++) t->shading[k] >>= 1;
  return 1;
}

int load_tiles(Terrain* t, const char* track_path) {
  DataStream* stream = track_file_open(track_path, "tileinfo", "rb", 0);
  if (stream) {
    tileinfo_read(t, stream);
  } else {
    // Only the fallback is opened as required, so a track without "tileinfo" gives no message
    // while it has a "texturelist".
    stream = track_file_open(track_path, "texturelist", "rb", 1);
    if (!stream) return 0;
    texturelist_read(t, stream);
  }
  data_close(stream);
  if (t->tile_count == 0) {
    msg_print("No ground tiles: the track's tile list is empty");
    return 0;
  }
  return 1;
}

int load_tile_map(Terrain* t, const char* track_path) {
  DataStream* stream = track_file_open(track_path, "tilemap", "rb", 1);
  if (!stream) return 0;
  // One byte a cell, 2^n cells a side: n of 8 gives 65536 bytes.
  size_t count = (size_t)1 << (2 * t->size_log2);
  t->tile_map = (uint8_t*)zeroed(count);
  size_t got = stream_read(stream, t->tile_map, count);
  data_close(stream);
  // Relies on load_tiles having refused an empty list: a count of 0 would wrap to 255 and limit
  // nothing.
  uint8_t last = (uint8_t)(t->tile_count - 1);
  for (size_t k = 0; k < got; k++)
    if (t->tile_map[k] > last) t->tile_map[k] = last;
  if (got < count) msg_print("The tile map ends early: the rest shows the first tile");
  return 1;
}

void make_lowres(Terrain* t) {
  // The ground is counted in units of 64 samples, and a block advances by 7 of them (448); adding
  // 6 rounds up. With size_log2 8 there are 8 units, (8 + 6) / 7 = 2 blocks a side.
  int L = ((2 << t->size_log2) / 64 + 6) / 7;
  t->lowres_count = L;
  t->lowres_textures = (int*)zeroed((size_t)L * L * sizeof(int));
  t->lowres_dirty = bits(L * L);
  // The last block is the smallest, because the wanted side shrinks as the index grows. For
  // size_log2 8 its side is 128 and the scale 1/128.
  t->lowres_scale = 1.0f / (float)terrain_lowres_side(t, L - 1);
  for (int r = 0; r < L; r++)
    for (int c = 0; c < L; c++) terrain_gl_lowres_block(t, r, c);
}

// A missing file is no error: zero stands for no shadow. The file has it the other way round, so
// its white 255 becomes 0 and 200 becomes 55.
int load_shadows(Terrain* t, const char* track_path) {
  size_t count = (size_t)t->samples * t->samples;
  DataStream* stream = track_file_open(track_path, "shadows.pgm", "rb", 0);
  if (!stream) {
    t->shadows = (uint8_t*)zeroed(count);
    return 1;
  }
  int width = 0, height = 0;
  int read = image_read_pgm(stream, &t->shadows, &width, &height);
  data_close(stream);
  if (!read) {
    t->shadows = nullptr;
    msg_print("Error reading shadows");
    return 0;
  }
  if (width != t->samples || height != t->samples) {
    orba_log("Bad shadow dimensions (%dx%d)\n", width, height);
    say("Bad shadow dimensions (%dx%d)", width, height);
    return 0;
  }
  for (size_t k = 0; k < count; k++) t->shadows[k] = (uint8_t)(255 - t->shadows[k]);
  return 1;
}

void make_placeholders(Terrain* t) {
  int far = 1 << (t->size_log2 - 6);
  // The array must exist before terrain_gl_placeholders stores ids in it; without a GL context
  // they stay 0.
  t->far_textures = (int*)zeroed((size_t)far * far * sizeof(int));
  t->far_dirty = bits(far * far);
  // All far blocks start out dirty; block 37, for one, is bit 5 of word 1.
  for (int i = 0; i < far * far; i++) t->far_dirty[i / 32] |= 1u << (i % 32);
  terrain_gl_placeholders(t);
}

// A record of six finite values, or 0 at the end of the list.
int read_decal(DataStream* stream, Decal* decal, char* name) {
  // The width 1023 leaves room for the null in the caller's NAME_BYTES buffer. A name ends at the
  // first blank.
  int got = stream_scanf(stream, "[ %f %f ] %f %f %f %1023s ", &decal->x, &decal->z,
                         &decal->angle, &decal->size, &decal->aspect, name);
  if (got != 6) return 0;
  return std::isfinite(decal->x) && std::isfinite(decal->z) && std::isfinite(decal->angle) &&
         std::isfinite(decal->size) && std::isfinite(decal->aspect);
}

void load_decals(Terrain* t, const char* track_path) {
  DataStream* stream = track_file_open(track_path, "decals", "rb", 0);
  if (!stream) return;
  // Set before the arrays are initialised, and even if the list proves empty: terrain_free frees
  // them, and terrain_save writes the file, only when this is set.
  t->has_decals = 1;
  grow_array_init(&t->decals, sizeof(Decal));
  for (auto& row : t->decal_bins)
    for (GrowArray& bin : row) grow_array_init(&bin, sizeof(int));
  for (GrowArray& list : t->decal_merge) grow_array_init(&list, sizeof(int));
  Decal decal;
  char name[NAME_BYTES];
  // Clearing the record each time keeps the previous decal's image or texture out of the next one.
  while (memset(&decal, 0, sizeof decal), read_decal(stream, &decal, name)) {
    float largest = decal.size * (decal.aspect > 1 ? decal.aspect : 1);
    // Negated comparisons, so the test reads as "not positive". The longer side counts against the
    // world: size 4 with aspect 2 counts as 8, with aspect 0.5 as 4.
    if (!(decal.size > 0) || !(decal.aspect > 0) || largest > t->world_size) continue;
    decal.name = strutil_intern(name);
    if (t->render_mode == 1) {
      // A decal whose picture fails to load is still added, without an image, so a later save
      // writes its line again.
      if (!tex_image_load(name, &decal.image, &decal.width, &decal.height)) decal.image = nullptr;
    } else {
      decal.texture = tex_load(name);
    }
    decal.sin_angle = sinf(decal.angle);
    decal.cos_angle = cosf(decal.angle);
    grow_array_push(&t->decals, &decal);
  }
  data_close(stream);
  decal_bins_rebuild(t);
}

}  // namespace

// Beside the ranges, the world size and every height the samples can give
// must be finite numbers: (max - min) x v is formed before the division.
bool terrain_header_ok(int n, float spacing, float low, float high) {
  // The range of n comes first because the shift 2 << n further on relies on it. The loader and
  // terrain_save share this test, so a saved header passes the same rules on loading.
  return n >= TERRAIN_LOG2_MIN && n <= TERRAIN_LOG2_MAX && std::isfinite(spacing) &&
         spacing > 0 && std::isfinite(low) && std::isfinite(high) && low <= high &&
         std::isfinite((float)(2 << n) * spacing) && std::isfinite((high - low) * 65535.0f);
}

DataStream* track_file_open(const char* track_path, const char* name, const char* mode,
                            int required) {
  char path[NAME_BYTES];
  snprintf(path, sizeof path, "%s/%s", track_path, name);
  DataStream* stream = data_open(path, mode);
  // The path is cut to 950 characters so that the whole message fits the line buffer in say.
  if (!stream && required) say("Can't open '%.950s'", path);
  return stream;
}

// The order matters: the header fixes the sizes the later files are checked against, the tiles
// must be counted before the tile map is clamped, and the low-detail blocks need both shading and
// scratch.
int terrain_load(Terrain* t, const char* track_path, int requested_mode) {
  reset(t);
  uint8_t* raw = nullptr;
  if (!load_height_header(t, track_path, &raw)) return fail(t, nullptr);
  choose_render_mode(t, requested_mode);
  t->scratch = (uint8_t*)mem_alloc_or_die(TERRAIN_SCRATCH_BYTES);
  // The shading must be as large as the header says: read before the
  // field is built, a header that no shading fits costs nothing.
  if (!load_shading(t, track_path)) {
    // Until build_heights takes it, raw belongs to this function.
    free(raw);
    return fail(t, nullptr);
  }
  if (!build_heights(t, track_path, raw)) return fail(t, nullptr);
  log_memory("before ground tiles loaded");
  if (!load_tiles(t, track_path)) return fail(t, nullptr);
  log_memory("after ground tiles loaded");
  if (!load_tile_map(t, track_path)) return fail(t, nullptr);
  if (t->render_mode != 1) {
    make_lowres(t);
    log_memory("after low detail ground textures");
  }
  if (!load_shadows(t, track_path)) return fail(t, nullptr);
  make_placeholders(t);
  load_decals(t, track_path);
  return 1;
}

void terrain_free(Terrain* t) {
  // Comes first, since the texture ids sit in arrays freed below and their counts are cleared by
  // reset.
  terrain_gl_free(t);
  if (t->has_decals) {
    grow_array_free(&t->decals);
    for (auto& row : t->decal_bins)
      for (GrowArray& bin : row) grow_array_free(&bin);
    for (GrowArray& list : t->decal_merge) grow_array_free(&list);
  }
  void* blocks[] = {t->heights,      t->lod_radius,   t->lod_radius_next, t->lowres_textures,
                    t->shading,      t->shadows,      t->tile_map,        t->lod_split,
                    t->lowres_dirty, t->far_dirty,    t->far_textures,    t->scratch};
  for (void* block : blocks) free(block);
  // Back to null pointers, so a second call finds nothing left to free.
  reset(t);
}
