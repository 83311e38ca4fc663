// The texture and processor-image caches: lookup by name, loading, purge.
#include "base/gfx/texture.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "base/data/stream.h"
#include "base/gfx/glcaps.h"
#include "base/gfx/image.h"
#include "base/util/msg.h"
#include "platform/glproc.h"
#include "platform/log.h"

// Textures and decoded pictures are held in two lists searched by name, and an entry remembers the
// generation in which it was last asked for. A load searches its list first and brings an old
// entry up to the current generation; on a miss it reads the file, uploads or fits the picture and
// appends a new entry. Once g_texture_generation has moved on, tex_purge() frees what was not
// asked for again, except entries of generation 0. Animated textures have a second record in
// g_texture_anims, which lives as long as a cache entry holds the same id.
GrowArray g_texture_cache;
GrowArray g_image_cache;
GrowArray g_texture_anims;
int g_texture_generation = 0;
int g_texture_memory = 0;
int g_texture_detail = 0;
int g_texture_compress = 1;
int g_debug_level = 0;

// The attribute lets the compiler check the arguments against the format. The text is cut at 1023
// characters, and the %.900s style bounds in the calls leave room for the words around a long
// name.
static void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void say(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  msg_print(text);
}

// A null items pointer means the list was not set up yet, so the first push does it. The elements
// are pointers, hence the push gets the address of item. Running out of memory is fatal, so
// callers have no result to check.
static void list_push(GrowArray* list, void* item) {
  if (!list->items && !grow_array_init(list, sizeof(void*))) fatal_out_of_memory();
  if (!grow_array_push(list, &item)) fatal_out_of_memory();
}

// Closes the gap and keeps the order: with 5 items, removing index 1 moves 3 pointers down. The
// item itself is not freed, and index must lie within the list.
static void list_remove(GrowArray* list, int index) {
  void** items = (void**)list->items;
  memmove(items + index, items + index + 1, sizeof(void*) * (list->count - index - 1));
  list->count--;
}

// T must be the type the list was filled with, and index is not checked.
template <typename T>
static T* list_at(const GrowArray& list, int index) {
  return ((T**)list.items)[index];
}

// First entry whose name equals name without regard to case; a hit whose
// case differs is told to the player.
template <typename T>
static T* cache_find(const GrowArray& list, const char* name) {
  for (int i = 0; i < list.count; i++) {
    T* entry = list_at<T>(list, i);
    if (strcasecmp(entry->name, name) != 0) continue;
    // The hit still counts, so two spellings that differ in case share one entry.
    if (strcmp(entry->name, name) != 0) say("Warning: case mismatch on '%.900s'", name);
    return entry;
  }
  return nullptr;
}

// The entry and its name are one block, released by one free(). This works only while name is the
// last field of T: the size is the offset of name plus the text and its terminator, so "a.png"
// adds 6 bytes. The fields before the name start at zero.
template <typename T>
static T* entry_new(const char* name) {
  size_t length = strlen(name);
  T* entry = (T*)mem_alloc_or_die(offsetof(T, name) + length + 1);
  memset(entry, 0, offsetof(T, name));
  memcpy(entry->name, name, length + 1);
  return entry;
}

// Generation 0 is exempt: with the current generation at 3, an entry of 2 is old, while entries of
// 3 and 0 are not. What is loaded during generation 0 therefore survives later purges.
static bool is_old_generation(int generation) {
  return generation != 0 && generation != g_texture_generation;
}

// The marker must stand right before a dot: "sand-hrepeat.png" repeats along S only,
// "sand-repeat.png" along both. "-hrepeat." does not contain "-repeat.", so the tests do not
// overlap.
static int wrap_flags(const char* name) {
  int flags = 0;
  if (strstr(name, "-hrepeat.")) flags |= TEX_REPEAT_S;
  if (strstr(name, "-vrepeat.")) flags |= TEX_REPEAT_T;
  if (strstr(name, "-repeat.")) flags |= TEX_REPEAT_S | TEX_REPEAT_T;
  return flags;
}

// A power of two has a single bit set, which side - 1 clears: 64 & 63 is 0, but 96 & 95 is 64. The
// first test keeps out zero and negative sides.
static bool is_pow2(int side) { return side > 0 && (side & (side - 1)) == 0; }

// A picture of the file's own formats from an open stream whose first word
// was token; 0 when the token is none of them or the read fails.
static int read_own_format(const char* token, DataStream* stream, int rgba, uint8_t** pixels,
                           int* width, int* height, int* depth) {
  if (strcmp(token, "W7") == 0 || strcmp(token, "W6") == 0) {
    *depth = rgba || token[1] == '7' ? 4 : 3;
    return image_read_predictive(token, stream, pixels, width, height, *depth);
  }
  // These files have no alpha, so depth is 3 even when rgba is set; load_rgba_file() widens the
  // result afterwards.
  if (strcmp(token, "P3") == 0 || strcmp(token, "P6") == 0) {
    *depth = 3;
    return image_read_ppm(token, stream, pixels, width, height);
  }
  return 0;
}

// Reads and uploads one texture file; the info text of a PNG goes to info.
static int load_texture_file(const char* name, int detail, char** info) {
  DataStream* stream = data_open(name, "rb");
  if (!stream) {
    if (g_debug_level) say("Can't open texture \"%.900s\"", name);
    return 0;
  }
  char token[16] = "";
  if (stream_scanf(stream, "%15s", token) != 1) {
    data_close(stream);
    return 0;
  }
  int flags = wrap_flags(name);
  if (strcmp(token, "ANIM1") == 0) {
    TextureAnim* anim = tex_anim_read(stream);
    // The installer takes over anim and frees it on failure. When the body can't be read, control
    // falls through, and the PNG reader is tried because read_own_format() does not know this
    // token.
    if (anim) {
      data_close(stream);
      return tex_anim_install(anim, flags);
    }
  }
  uint8_t* pixels = nullptr;
  int width = 0, height = 0, depth = 0;
  int ok = read_own_format(token, stream, 0, &pixels, &width, &height, &depth);
  data_close(stream);
  if (!ok) {
    // The PNG reader is given the name, not the stream, which is already closed here.
    if (!image_read_png(name, &pixels, &width, &height, &depth, info)) return 0;
    // The order matters: the marker in the info text asks for compression, then setting 0 takes
    // the flag away and setting 2 forces it. With setting 1 the marker alone decides.
    if (*info && strstr(*info, "[compress]")) flags |= TEX_COMPRESS;
    if (g_texture_compress == 0) flags &= ~TEX_COMPRESS;
    if (g_texture_compress == 2) flags |= TEX_COMPRESS;
  }
  // Only a warning: tex_upload_fit() resamples such a picture, for example 300 x 200 to 512 x 256.
  if (!is_pow2(width) || !is_pow2(height)) say("Warning: Non power of 2 texture '%.950s'", name);
  int id = tex_upload_fit(pixels, width, height, depth, detail, flags);
  free(pixels);
  return id;
}

int tex_load(const char* name) {
  if (!name) return 0;
  int detail = g_texture_detail;
  // "!" asks for full detail and is not part of the cache key. If the plain name was loaded first,
  // "!" plus that name returns the same texture with the detail it already has.
  if (name[0] == '!') {
    detail = 0;
    name++;
  }
  if (TextureEntry* hit = cache_find<TextureEntry>(g_texture_cache, name)) {
    // The bytes are added once per generation, since a second hit finds the generations equal.
    if (is_old_generation(hit->generation)) {
      hit->generation = g_texture_generation;
      g_texture_memory += hit->bytes;
    }
    return hit->id;
  }
  if (!orba_gl_context_current()) return 0;
  // The upload adds to g_texture_memory level by level, so the difference afterwards is this
  // texture's share.
  int before = g_texture_memory;
  char* info = nullptr;
  int id = load_texture_file(name, detail, &info);
  if (!id) {
    // The info text may have been read even though the upload failed. Failures are not cached, so
    // the next call tries the file again.
    free(info);
    return 0;
  }
  TextureEntry* entry = entry_new<TextureEntry>(name);
  entry->id = id;
  entry->generation = g_texture_generation;
  entry->bytes = g_texture_memory - before;
  entry->info = info;
  list_push(&g_texture_cache, entry);
  return id;
}

static uint8_t* widen_to_rgba(uint8_t* rgb, int width, int height) {
  // The buffer has room for the whole chain, but only the base level is copied, with opaque alpha;
  // the smaller levels are then rebuilt from it.
  uint8_t* rgba = (uint8_t*)mem_alloc_or_die(image_chain_bytes(width, height, 4));
  for (size_t i = 0, n = (size_t)width * height; i < n; i++) {
    memcpy(rgba + i * 4, rgb + i * 3, 3);
    rgba[i * 4 + 3] = 255;
  }
  free(rgb);
  image_mip_chain_rgba(rgba, width, height);
  return rgba;
}

// Any still format as RGBA with its chain.
static int load_rgba_file(const char* name, uint8_t** pixels, int* width, int* height) {
  int depth = 0, ok = 0;
  if (DataStream* stream = data_open(name, "rb")) {
    char token[16] = "";
    ok = stream_scanf(stream, "%15s", token) == 1 &&
         read_own_format(token, stream, 1, pixels, width, height, &depth);
    data_close(stream);
  }
  if (!ok && !image_read_png(name, pixels, width, height, &depth, nullptr)) return 0;
  int fitted_width, fitted_height;
  // Only the verdict is used here, not the fitted sides. It comes before the widening so that a
  // picture too large as RGBA is dropped before a buffer is sized for it.
  if (!tex_pow2_fit(*width, *height, 4, &fitted_width, &fitted_height)) {
    free(*pixels);
    return 0;
  }
  if (depth == 3) *pixels = widen_to_rgba(*pixels, *width, *height);
  return 1;
}

// The pixels handed out stay owned by the cache: callers must not free them, and they are gone
// once a purge drops the entry. On failure the outputs are left untouched.
int tex_image_load(const char* name, uint8_t** pixels, int* width, int* height) {
  if (!name) return 0;
  int detail = g_texture_detail;
  if (name[0] == '!') {
    detail = 0;
    name++;
  }
  ImageEntry* entry = cache_find<ImageEntry>(g_image_cache, name);
  if (entry) {
    if (is_old_generation(entry->generation)) entry->generation = g_texture_generation;
  } else {
    uint8_t* picture;
    int w, h;
    if (!load_rgba_file(name, &picture, &w, &h)) return 0;
    // This call takes over the buffer and frees it on refusal, so there is nothing to free when it
    // returns null.
    picture = tex_image_fit(picture, &w, &h, 4, detail);
    if (!picture) return 0;
    entry = entry_new<ImageEntry>(name);
    entry->width = w;
    entry->height = h;
    entry->depth = 4;
    entry->pixels = picture;
    entry->generation = g_texture_generation;
    // Counts the base level without the chain, and is not added to g_texture_memory.
    entry->bytes = w * h * 4;
    list_push(&g_image_cache, entry);
  }
  *pixels = entry->pixels;
  *width = entry->width;
  *height = entry->height;
  return 1;
}

static TextureEntry* texture_by_id(int id) {
  if (!id) return nullptr;
  for (int i = 0; i < g_texture_cache.count; i++) {
    TextureEntry* entry = list_at<TextureEntry>(g_texture_cache, i);
    if (entry->id == id) return entry;
  }
  return nullptr;
}

// The text lies inside the cache entry, so it must not be kept across a purge.
const char* tex_name(int id) {
  TextureEntry* entry = texture_by_id(id);
  return entry ? entry->name : nullptr;
}

const char* tex_info(int id) {
  TextureEntry* entry = texture_by_id(id);
  return entry ? entry->info : nullptr;
}

// Compares addresses, not contents: only a pointer given out by tex_image_load() is found.
const char* tex_image_name(const uint8_t* pixels) {
  for (int i = 0; i < g_image_cache.count; i++) {
    ImageEntry* entry = list_at<ImageEntry>(g_image_cache, i);
    if (entry->pixels == pixels) return entry->name;
  }
  return nullptr;
}

void tex_purge() {
  int gl = orba_gl_context_current();
  // Counting down lets list_remove() shift only entries that were already visited.
  for (int i = g_texture_cache.count - 1; i >= 0; i--) {
    TextureEntry* entry = list_at<TextureEntry>(g_texture_cache, i);
    if (!is_old_generation(entry->generation)) continue;
    if (g_debug_level) say("deleting tid %d (%.900s)", entry->id, entry->name);
    GLuint id = (GLuint)entry->id;
    if (gl) glDeleteTextures(1, &id);
    free(entry->info);
    free(entry);
    list_remove(&g_texture_cache, i);
  }
  for (int i = g_image_cache.count - 1; i >= 0; i--) {
    ImageEntry* entry = list_at<ImageEntry>(g_image_cache, i);
    if (!is_old_generation(entry->generation)) continue;
    if (g_debug_level) say("deleting image %.900s", entry->name);
    free(entry->pixels);
    free(entry);
    list_remove(&g_image_cache, i);
  }
  // Runs after the texture loop, because an animation is dropped exactly when its texture's entry
  // is no longer in the cache.
  for (int i = g_texture_anims.count - 1; i >= 0; i--) {
    TextureAnim* anim = list_at<TextureAnim>(g_texture_anims, i);
    if (texture_by_id(anim->id)) continue;
    if (g_debug_level) say("deleting anim %d for tid %d", i, anim->id);
    tex_anim_free(anim);
    list_remove(&g_texture_anims, i);
  }
}

void tex_reset_for_test() {
  for (int i = 0; i < g_texture_cache.count; i++) {
    TextureEntry* entry = list_at<TextureEntry>(g_texture_cache, i);
    free(entry->info);
    free(entry);
  }
  for (int i = 0; i < g_image_cache.count; i++) {
    ImageEntry* entry = list_at<ImageEntry>(g_image_cache, i);
    free(entry->pixels);
    free(entry);
  }
  for (int i = 0; i < g_texture_anims.count; i++)
    tex_anim_free(list_at<TextureAnim>(g_texture_anims, i));
  // The lists go last, since the loops above still read the entries through them.
  grow_array_free(&g_texture_cache);
  grow_array_free(&g_image_cache);
  grow_array_free(&g_texture_anims);
  g_texture_generation = 0;
  g_texture_memory = 0;
}
