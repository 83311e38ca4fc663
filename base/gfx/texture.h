// The texture manager: textures by data name, cached with generations so
// that a track change frees what the old track alone used; a processor-side
// cache of RGBA pictures; animated textures; number plates. Without a
// current OpenGL context the texture side makes no GL call and gives id 0.
#pragma once

#include <cstdint>

#include "base/util/core.h"

struct DataStream;

constexpr int TEX_REPEAT_S = 1;  // wrap S repeats, else clamps to the edge
constexpr int TEX_REPEAT_T = 2;
constexpr int TEX_COMPRESS = 4;  // compressed internal format (GL 2 and later)

struct TextureEntry {
  int id;
  int generation;
  int bytes;   // texture memory counted for it
  char* info;  // the PNG's info text, owned, or null
  char name[1];  // the data name without a leading "!", stored inline
};

struct ImageEntry {
  int width, height;
  int depth;  // always 4
  uint8_t* pixels;  // RGBA with chain, owned
  int generation;
  int bytes;
  char name[1];
};

struct TextureAnimImage {
  int width, height, depth;
  uint8_t* pixels;  // with chain, owned
};

struct TextureAnim {
  int id;
  int length;   // sequence steps
  int current;  // image index now uploaded
  int period;   // ticks per step, at least 1
  int loop;
  int start;    // tick
  int paused;
  int image_count;
  TextureAnimImage* images;
  int* sequence;
};

// Lists of pointers, created on first use.
extern GrowArray g_texture_cache;  // TextureEntry*
extern GrowArray g_image_cache;    // ImageEntry*
extern GrowArray g_texture_anims;  // TextureAnim*
extern int g_texture_generation;
extern int g_texture_memory;  // bytes

// Settings read here: top mip levels to drop, compression (0 never, 1 when
// the info text holds "[compress]", 2 always), verbose messages.
extern int g_texture_detail;
extern int g_texture_compress;
extern int g_debug_level;

int tex_load(const char* name);
int tex_image_load(const char* name, uint8_t** pixels, int* width, int* height);

int tex_upload_ex(const uint8_t* pixels, int width, int height, int depth, int flags);
int tex_upload(const uint8_t* pixels, int width, int height, int depth);
int tex_upload_fit(const uint8_t* pixels, int width, int height, int depth, int detail,
                   int flags);
// Frees the given buffer when it returns another one, or null for a
// picture whose fit is refused.
uint8_t* tex_image_fit(uint8_t* pixels, int* width, int* height, int depth, int detail);

// Paints text (with the digit fonts) into a fresh, uncached plate texture.
int tex_number_plate(const char* text, int width, int height, const uint8_t* colour_a,
                     const uint8_t* colour_b);
// The colour and edge work of a plate on an RGBA base level painted in
// white: maps colour onto b..a, builds the chain, clears every level's rim.
void tex_plate_finish(uint8_t* pixels, int width, int height, const uint8_t* colour_a,
                      const uint8_t* colour_b);

const char* tex_name(int id);
const char* tex_info(int id);
const char* tex_image_name(const uint8_t* pixels);

void tex_anims_update(int time);
void tex_anim_start(int id, int time);
void tex_anim_pause(int id);
void tex_purge();

// Helpers with no GL, shared by the upload and the tests.
// Sides after dropping up to detail levels while both are above 128; the
// byte offset of that level in the chain goes to offset.
void tex_fit_drop(int* width, int* height, int depth, int detail, size_t* offset);
// The next power of two at least side.
int tex_pow2_above(int side);
// The powers of two a picture is fitted to; 0 when the picture or its
// fitted chain passes the picture limits (8193 x 8193 would become
// 16384 x 16384), which refuses the picture.
int tex_pow2_fit(int width, int height, int depth, int* fitted_width, int* fitted_height);
// A new chain of the level resampled by nearest neighbour to new sides;
// null when those sides are refused.
uint8_t* tex_resample(const uint8_t* pixels, int width, int height, int depth, int new_width,
                      int new_height);
// Border colour of an RGB base level: the commonest 8x8x8 bin of the edges.
void tex_border_colour(const uint8_t* pixels, int width, int height, float* rgba);
// Sequence step shown at time.
int tex_anim_step(const TextureAnim* anim, int time);
// Reads the ANIM1 body that follows the token; null (with its message) on
// failure.
TextureAnim* tex_anim_read(DataStream* stream);
void tex_anim_free(TextureAnim* anim);
// Uploads the animation's first sequence image, lists the animation and
// returns the texture id (0, with the animation freed, without GL).
int tex_anim_install(TextureAnim* anim, int flags);

// Empties every cache without GL calls, for tests.
void tex_reset_for_test();
