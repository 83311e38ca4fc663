// Animated textures: an ANIM1 file is a sequence of image indices stepped
// every period ticks; the texture's whole chain is replaced when the shown
// image changes.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/data/stream.h"
#include "base/gfx/glcaps.h"
#include "base/gfx/image.h"
#include "base/gfx/texture.h"
#include "base/util/msg.h"
#include "platform/glproc.h"

// Far beyond any real animation; keeps a hostile header from asking for
// gigabytes before the first image is read.
constexpr int ANIM_MAX_ENTRIES = 65536;

// The format must hold exactly one %s, as text is the only argument passed on.
static void say(const char* format, const char* text) {
  char line[1024];
  snprintf(line, sizeof line, format, text);
  msg_print(line);
}

static void say_frame(int index) {
  char line[64];
  snprintf(line, sizeof line, "Error reading .seq frame %d", index);
  msg_print(line);
}

// Frees the pixels of the first image_count images only, so the reader must keep that count in
// step with what it has loaded. The images and sequence arrays lie in the same block as anim and
// go with it.
void tex_anim_free(TextureAnim* anim) {
  if (!anim) return;
  for (int i = 0; i < anim->image_count; i++) free(anim->images[i].pixels);
  free(anim);
}

// One record holding the animation, its images and its sequence.
static TextureAnim* anim_new(int length, int image_count) {
  // The layout is header, image records, then sequence. image_count starts at 0 through the
  // memset, while the sequence is left unset for the reader to fill.
  size_t head = sizeof(TextureAnim), images = sizeof(TextureAnimImage) * image_count;
  TextureAnim* anim = (TextureAnim*)mem_alloc_or_die(head + images + sizeof(int) * length);
  memset(anim, 0, head + images);
  anim->length = length;
  anim->images = (TextureAnimImage*)((char*)anim + head);
  anim->sequence = (int*)((char*)anim + head + images);
  return anim;
}

// The data name on the rest of a "PNG" line, trimmed at both ends.
static char* trim(char* text) {
  while (*text && isspace((unsigned char)*text)) text++;
  // Trailing blanks are overwritten in the caller's buffer, and the result points into that
  // buffer. A line of blanks only gives an empty string.
  size_t n = strlen(text);
  while (n > 0 && isspace((unsigned char)text[n - 1])) text[--n] = 0;
  return text;
}

// A frame is either W7 data stored in the stream itself or the word PNG followed by the name of a
// separate file. On failure a message has been printed.
static int read_frame(DataStream* stream, int index, TextureAnimImage* image) {
  char token[16] = "";
  if (stream_scanf(stream, "%15s", token) != 1) {
    say_frame(index);
    return 0;
  }
  if (strcmp(token, "W7") == 0) {
    image->depth = 4;
    if (image_read_predictive(token, stream, &image->pixels, &image->width, &image->height, 4))
      return 1;
    say_frame(index);
    return 0;
  }
  if (strcmp(token, "PNG") != 0) {
    say_frame(index);
    return 0;
  }
  char line[1025];
  if (!stream_gets(stream, line, sizeof line)) {
    msg_print("EOF while reading .seq");
    return 0;
  }
  char* name = trim(line);
  if (!image_read_png(name, &image->pixels, &image->width, &image->height, &image->depth,
                      nullptr)) {
    say("Can't read %.900s", name);
    return 0;
  }
  return 1;
}

TextureAnim* tex_anim_read(DataStream* stream) {
  int length, count, period, loop;
  if (stream_scanf(stream, "%d %d %d %d", &length, &count, &period, &loop) != 4) return nullptr;
  // Checked before anything is allocated. The lower bounds also protect tex_anim_step(), which
  // divides by period and takes the remainder by length.
  if (length < 1 || count < 1 || period < 1 || length > ANIM_MAX_ENTRIES ||
      count > ANIM_MAX_ENTRIES)
    return nullptr;
  TextureAnim* anim = anim_new(length, count);
  anim->period = period;
  anim->loop = loop;
  for (int i = 0; i < length; i++) {
    int* step = &anim->sequence[i];
    // tex_anims_update() uses these numbers as image indices without a check, so the range is
    // enforced here: with 3 images, 0 to 2 are accepted.
    if (stream_scanf(stream, "%d ", step) != 1 || *step < 0 || *step >= count) {
      tex_anim_free(anim);
      return nullptr;
    }
  }
  for (int i = 0; i < count; i++) {
    TextureAnimImage* image = &anim->images[i];
    int ok = read_frame(stream, i, image);
    // Raised before the size checks, so that a frame that was read but does not match is also
    // released by tex_anim_free().
    if (ok) anim->image_count = i + 1;
    // The frames must agree in size and depth because upload_frame() writes them into the storage
    // made for the first one shown.
    if (ok && i > 0 && (image->width != anim->images[0].width ||
                        image->height != anim->images[0].height)) {
      msg_print("Width/height mismatch reading .seq");
      ok = 0;
    } else if (ok && i > 0 && image->depth != anim->images[0].depth) {
      msg_print("Depth mismatch reading .seq");
      ok = 0;
    }
    if (!ok) {
      tex_anim_free(anim);
      return nullptr;
    }
  }
  // current is an image index, not a step: a sequence starting with 2 shows image 2 first.
  anim->current = anim->sequence[0];
  return anim;
}

// Takes ownership of anim: it ends up in g_texture_anims or is freed here, so the caller must not
// use the pointer afterwards.
int tex_anim_install(TextureAnim* anim, int flags) {
  const TextureAnimImage& first = anim->images[anim->current];
  anim->id = tex_upload_ex(first.pixels, first.width, first.height, first.depth, flags);
  if (!anim->id) {
    tex_anim_free(anim);
    return 0;
  }
  if (!g_texture_anims.items && !grow_array_init(&g_texture_anims, sizeof(TextureAnim*)))
    fatal_out_of_memory();
  if (!grow_array_push(&g_texture_anims, &anim)) fatal_out_of_memory();
  return anim->id;
}

// Times before start count as 0. With period 5 and length 4, 23 ticks after the start give 23 / 5
// = 4, which wraps to step 0 in a loop and otherwise stays at the last step, 3.
int tex_anim_step(const TextureAnim* anim, int time) {
  int since = time - anim->start;
  int step = (since > 0 ? since : 0) / anim->period;
  step = anim->loop ? step % anim->length : (step < anim->length - 1 ? step : anim->length - 1);
  return step;
}

// Replaces every level of the bound texture with the image's chain.
static void upload_frame(int id, const TextureAnimImage& image) {
  GLenum format = image.depth == 4 ? GL_RGBA : GL_RGB;
  glBindTexture(GL_TEXTURE_2D, (GLuint)id);
  // Rows are packed without padding; the default alignment of 4 would misread RGB rows whose byte
  // length is not a multiple of 4.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const uint8_t* level = image.pixels;
  int w = image.width, h = image.height;
  for (int k = 0;; k++) {
    // Replaces the contents but keeps the storage, so w and h must match the level as first
    // uploaded.
    glTexSubImage2D(GL_TEXTURE_2D, k, 0, 0, w, h, format, GL_UNSIGNED_BYTE, level);
    if (w == 1 && h == 1) break;
    level += (size_t)w * h * image.depth;
    w = image_half(w);
    h = image_half(h);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

void tex_anims_update(int time) {
  if (time < 0) return;
  int gl = orba_gl_context_current();
  for (int i = 0; i < g_texture_anims.count; i++) {
    TextureAnim* anim = ((TextureAnim**)g_texture_anims.items)[i];
    if (anim->paused) continue;
    int image = anim->sequence[tex_anim_step(anim, time)];
    // Consecutive steps that show the same image cost no upload.
    if (image == anim->current) continue;
    if (gl) upload_frame(anim->id, anim->images[image]);
    anim->current = image;
  }
}

// Id 0 ends the loop at once, as it stands for no texture.
static TextureAnim* anim_by_id(int id) {
  for (int i = 0; id && i < g_texture_anims.count; i++) {
    TextureAnim* anim = ((TextureAnim**)g_texture_anims.items)[i];
    if (anim->id == id) return anim;
  }
  return nullptr;
}

// Restarts from the first step, also after a pause; the picture itself changes at the next
// tex_anims_update().
void tex_anim_start(int id, int time) {
  if (TextureAnim* anim = anim_by_id(id)) {
    anim->paused = 0;
    anim->start = time;
  }
}

void tex_anim_pause(int id) {
  if (TextureAnim* anim = anim_by_id(id)) anim->paused = 1;
}
