// The "lighting" file: lines of a keyword and its argument.
#include "world/lighting.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/data/stream.h"
#include "base/gfx/texture.h"
#include "base/util/msg.h"
#include "platform/glproc.h"

Lighting g_lighting = {{1, 1, 1}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}, {0.2f, 0.2f, 0.2f},
                       0, 0, 0, 0, 0, 0, {1, 1, 1, 1}, 0};
GrowArray g_lens_flares;

namespace {

constexpr int LINE_BYTES = 1024;

// Needed because %f also accepts "nan" and "inf", which sscanf counts as converted numbers.
bool all_finite(const float* values, int count) {
  for (int i = 0; i < count; i++)
    if (!std::isfinite(values[i])) return false;
  return true;
}

// " [ x y z ] " into out when all three are finite numbers.
bool read_vector(const char* text, float* out) {
  // Parsed into a local first, so out keeps its old value, such as a default from reset_lighting,
  // when the text is bad.
  float v[3];
  if (sscanf(text, " [ %f %f %f ]", &v[0], &v[1], &v[2]) != 3 || !all_finite(v, 3)) return false;
  memcpy(out, v, sizeof v);
  return true;
}

void flare_start(LensFlare* flare) {
  memset(flare, 0, sizeof *flare);
  flare->direction = 1;
  for (auto& colour : flare->colors) colour[0] = colour[1] = colour[2] = 1;
}

void flare_add_element(LensFlare* flare, const char* text) {
  // v[0] and v[1] are the offset, v[2] to v[4] the colour and v[5] the size. A line that doesn't
  // parse in full, or a ninth element, is dropped before its texture is loaded.
  float v[6];
  char name[1024];
  if (sscanf(text, " [ %f %f ] [ %f %f %f ] %f %1023s", &v[0], &v[1], &v[2], &v[3], &v[4],
             &v[5], name) != 7 ||
      !all_finite(v, 6) || flare->element_count >= FLARE_ELEMENTS)
    return;
  int k = flare->element_count++;
  flare->offsets[k][0] = v[0];
  flare->offsets[k][1] = v[1];
  memcpy(flare->colors[k], v + 2, 3 * sizeof(float));
  flare->sizes[k] = v[5];
  flare->textures[k] = tex_load(name);
}

// A position line closes a flare: the elements gathered so far are stored with it and the pending
// flare starts afresh. When the position can't be read nothing is stored, and the elements stay
// pending for the next position line.
void flare_finish(LensFlare* flare, const char* text, int direction) {
  if (!read_vector(text, flare->position)) return;
  flare->direction = direction;
  grow_array_push(&g_lens_flares, flare);
  flare_start(flare);
}

void read_fog(const char* text) {
  float v[4];
  if (sscanf(text, " [ %f %f %f ] %f", &v[0], &v[1], &v[2], &v[3]) != 4 || !all_finite(v, 4))
    return;
  // Three floats only, so the alpha in fog_color[3] keeps its 1.
  memcpy(g_lighting.fog_color, v, 3 * sizeof(float));
  // A density below 0 becomes 0, since glFogf rejects negative ones.
  g_lighting.fog_density = v[3] > 0 ? v[3] : 0;
}

// v scaled to length 1, first by its largest part so that no square
// overflows or vanishes; false (v kept) when it has no direction.
bool normalise(float* v) {
  // For {3e30, 4e30, 0} the largest part is 4e30, u is {0.75, 1, 0}, its length 1.25 and the
  // result {0.6, 0.8, 0}; squaring 4e30 directly would overflow a float. fmax passes over a NaN,
  // so callers must hand in checked numbers, as read_sun does.
  float largest = std::fmax(std::fabs(v[0]), std::fmax(std::fabs(v[1]), std::fabs(v[2])));
  if (!(largest > 0) || !std::isfinite(largest)) return false;
  float u[3] = {v[0] / largest, v[1] / largest, v[2] / largest};
  // One part of u is 1 or -1, so the length lies between 1 and about 1.73 and the division below
  // can't be by zero.
  float length = sqrtf(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  for (int i = 0; i < 3; i++) v[i] = u[i] / length;
  return true;
}

void read_sun(const char* text) {
  float v[3];
  if (read_vector(text, v) && normalise(v)) memcpy(g_lighting.sun_vector, v, sizeof v);
}

// One line; false for an unknown keyword, which ends the file.
bool read_line(char* line, LensFlare* pending) {
  char* keyword = line + strspn(line, " \t");
  char* end = keyword + strcspn(keyword, " \t\r\n");
  char* argument = end + strspn(end, " \t");
  // Tested now because the terminator is about to overwrite this very character.
  bool had_argument = *end == ' ' || *end == '\t';
  *end = 0;
  if (!had_argument) argument = end;
  argument[strcspn(argument, "\n")] = 0;
  // A name ends before a carriage return too, for files made on Windows.
  char name[LINE_BYTES];
  // Only the sky names need this copy: the %1023s in flare_add_element already stops at a carriage
  // return, and the number formats don't read as far as one.
  snprintf(name, sizeof name, "%s", argument);
  size_t length = strlen(name);
  if (length > 0 && name[length - 1] == '\r') name[length - 1] = 0;

  struct Sky {
    const char* keyword;
    int* texture;
  };
  const Sky skies[] = {{"sky_n", &g_lighting.sky_n}, {"sky_e", &g_lighting.sky_e},
                       {"sky_s", &g_lighting.sky_s}, {"sky_w", &g_lighting.sky_w},
                       {"sky_u", &g_lighting.sky_u}, {"sky_env", &g_lighting.sky_env}};
  // A blank line is skipped here; further down it would count as an unknown keyword and end the
  // reading.
  if (!*keyword) return true;
  if (strcmp(keyword, "sun_vector") == 0) {
    read_sun(argument);
  } else if (strcmp(keyword, "sun_color") == 0) {
    read_vector(argument, g_lighting.sun_color);
  } else if (strcmp(keyword, "ambient") == 0) {
    read_vector(argument, g_lighting.ambient);
  } else if (strcmp(keyword, "global_ambient") == 0) {
    read_vector(argument, g_lighting.global_ambient);
  } else if (strcmp(keyword, "flare_element") == 0) {
    flare_add_element(pending, argument);
  } else if (strcmp(keyword, "flare_point") == 0) {
    flare_finish(pending, argument, 0);
  } else if (strcmp(keyword, "flare_vector") == 0) {
    flare_finish(pending, argument, 1);
  } else if (strcmp(keyword, "fog") == 0) {
    read_fog(argument);
  } else {
    for (const Sky& sky : skies) {
      if (strcmp(keyword, sky.keyword) == 0) {
        *sky.texture = tex_load(name);
        return true;
      }
    }
    // 950 characters of the keyword and the 46 around them make 996, which fits the buffer with
    // its terminator.
    char message[1024];
    snprintf(message, sizeof message, "Error reading lighting: Unknown identifier '%.950s'\n",
             keyword);
    msg_print(message);
    return false;
  }
  return true;
}

// Clears what the previous track set, so that a keyword the new file lacks gets its default.
// fog_color is left alone, which has no visible effect while the density is 0.
void reset_lighting() {
  lighting_free();
  grow_array_init(&g_lens_flares, sizeof(LensFlare));
  const float sun[3] = {1, 1, 1}, ambient[3] = {0.5f, 0.5f, 0.5f},
              global_ambient[3] = {0.2f, 0.2f, 0.2f};
  memcpy(g_lighting.sun_vector, sun, sizeof sun);
  memcpy(g_lighting.sun_color, sun, sizeof sun);
  memcpy(g_lighting.ambient, ambient, sizeof ambient);
  memcpy(g_lighting.global_ambient, global_ambient, sizeof global_ambient);
  g_lighting.sky_n = g_lighting.sky_e = g_lighting.sky_s = 0;
  g_lighting.sky_w = g_lighting.sky_u = g_lighting.sky_env = 0;
  g_lighting.fog_density = 0;
}

// Turns the {1, 1, 1} that reset_lighting stores into a unit vector, about 0.577 in each part,
// when the file gave no usable sun.
void normalise_sun() {
  if (normalise(g_lighting.sun_vector)) return;
  const float sun[3] = {1, 1, 1};
  memcpy(g_lighting.sun_vector, sun, sizeof sun);
  normalise(g_lighting.sun_vector);
}

void default_skies() {
  struct Default {
    int* texture;
    const char* name;
  };
  const Default defaults[] = {{&g_lighting.sky_n, "@sky-n.ppm"}, {&g_lighting.sky_e, "@sky-e.ppm"},
                              {&g_lighting.sky_s, "@sky-s.ppm"}, {&g_lighting.sky_w, "@sky-w.ppm"},
                              {&g_lighting.sky_u, "@sky-u.ppm"},
                              {&g_lighting.sky_env, "@sky-env.ppm"}};
  // Run after the file is read, so a default is loaded only for an id still 0, whether its keyword
  // was absent or its load gave 0.
  for (const Default& d : defaults)
    if (!*d.texture) *d.texture = tex_load(d.name);
}

void set_gl_fog() {
  if (!orba_gl_context_current()) return;
  // In GL_EXP mode the fog factor is e^(-density * distance), so density 0 gives 1 and leaves
  // colours unchanged; fog needn't be disabled for a track without it.
  glFogi(GL_FOG_MODE, GL_EXP);
  glFogf(GL_FOG_DENSITY, g_lighting.fog_density);
  glFogfv(GL_FOG_COLOR, g_lighting.fog_color);
}

}  // namespace

void lighting_read(const char* path) {
  reset_lighting();
  LensFlare pending;
  // Lives across lines because a flare's elements come before its position. Elements that no
  // position line follows are dropped with it.
  flare_start(&pending);
  if (DataStream* stream = data_open(path, "rb")) {
    char line[LINE_BYTES];
    while (stream_gets(stream, line, sizeof line))
      if (!read_line(line, &pending)) break;
    data_close(stream);
  }
  normalise_sun();
  default_skies();
  set_gl_fog();
}

void lighting_free() {
  grow_array_free(&g_lens_flares);
}
