// Statues: the lit pass with each statue's texture, normal and specular
// maps on units 0 to 2 (programs chosen by what is bound), then the
// additive reflection pass with the sky's environment picture. Binds and
// program changes that would change nothing are skipped and the rest
// counted.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>

#include "base/gfx/glcaps.h"
#include "base/gfx/model_draw.h"
#include "base/gfx/shaders.h"
#include "base/ui/settings.h"
#include "world/lighting.h"
#include "world/objects.h"
#include "world/scene.h"

namespace {

bool drawable(const Statue& s) { return s.model && s.texture; }

// The texture of one unit above 0, switched on or off with the map.
void bind_unit(int unit, int old_map, int map) {
  rglActiveTextureARB(GL_TEXTURE0 + unit);
  if (map && !old_map) glEnable(GL_TEXTURE_2D);
  if (!map && old_map) glDisable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, map);
  g_stat_texture_changes++;
}

void lit_pass(const float* eye) {
  const bool programs = g_gl.fragment_shader;
  if (programs) shader_program_use(SHADER_LIT);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  const float white[4] = {1, 1, 1, g_model_alpha};
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, white);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  Statue* statues = static_cast<Statue*>(g_statues.items);
  int texture = 0, normal = 0, specular = 0;
  for (int i = 0; i < g_statues.count; i++) {
    Statue& s = statues[i];
    if (!drawable(s)) continue;
    if (s.texture != texture) {
      glBindTexture(GL_TEXTURE_2D, s.texture);
      texture = s.texture;
      g_stat_texture_changes++;
    }
    if (programs) {
      bool changed = false;
      if (s.normal_map != normal) {
        bind_unit(1, normal, s.normal_map);
        normal = s.normal_map;
        changed = true;
      }
      if (s.specular_map != specular) {
        bind_unit(2, specular, s.specular_map);
        specular = s.specular_map;
        changed = true;
      }
      if (changed) {
        rglActiveTextureARB(GL_TEXTURE0);
        shader_program_use(specular ? SHADER_NORM_SPEC_LIT
                                    : normal ? SHADER_NORM_LIT : SHADER_LIT);
      }
    }
    statue_draw(&s, eye, 0);
  }
  if (programs && normal) {
    bind_unit(2, specular, 0);
    bind_unit(1, normal, 0);
    rglActiveTextureARB(GL_TEXTURE0);
  } else if (programs && specular) {
    // A specular map alone would stay on unit 2 and tint the billboards.
    bind_unit(2, specular, 0);
    rglActiveTextureARB(GL_TEXTURE0);
  }
  if (programs) shader_program_use(SHADER_ENV);
}

void reflection_pass(const float* eye) {
  const bool programs = g_gl.fragment_shader;
  glDisable(GL_LIGHTING);
  glBlendFunc(GL_ONE, GL_ONE);
  glBindTexture(GL_TEXTURE_2D, g_lighting.sky_env);
  Statue* statues = static_cast<Statue*>(g_statues.items);
  int normal = 0;
  for (int i = 0; i < g_statues.count; i++) {
    Statue& s = statues[i];
    if (!drawable(s) || !model_has_reflections(s.model)) continue;
    if (programs && s.normal_map != normal) {
      bind_unit(1, normal, s.normal_map);
      normal = s.normal_map;
      rglActiveTextureARB(GL_TEXTURE0);
      shader_program_use(normal ? SHADER_NORM_ENV : SHADER_ENV);
    }
    statue_draw(&s, eye, 1);
  }
  if (normal) {
    bind_unit(1, normal, 0);
    rglActiveTextureARB(GL_TEXTURE0);
  }
  glDisable(GL_BLEND);
  if (programs) shader_program_use(SHADER_FIXED);
}

// A camera-facing statue turns level toward the eye; with the eye
// straight above there is no such direction and it keeps the last one.
void face_camera(Statue* s, const float* eye) {
  float vx = eye[0] - s->x, vz = eye[2] - s->z;
  float n = std::sqrt(vx * vx + vz * vz);
  if (n == 0.0f) return;
  vx /= n;
  vz /= n;
  const float columns[3][3] = {{vz, 0, -vx}, {0, 1, 0}, {vx, 0, vz}};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) s->orientation[i * 3 + j] = columns[j][i];
}

}  // namespace

void statue_draw_all(const float* eye) {
  lit_pass(eye);
  reflection_pass(eye);
}

void statue_draw(Statue* s, const float* eye, int pass) {
  const float v[3] = {eye[0] - s->x, eye[1] - s->y, eye[2] - s->z};
  float d2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  float detail = static_cast<float>(g_setting_model_detail.value);
  if (detail <= 10.0f) {
    float reach = 20.0f * detail * detail;
    if (d2 > reach * reach) return;
  }
  glPushMatrix();
  glTranslatef(s->x, s->y, s->z);
  float f = s->facing_distance;
  if (f != 0.0f && (f - g_lod_bias) * (f - g_lod_bias) < g_lod_scale * g_lod_scale * d2)
    face_camera(s, eye);
  float m[16] = {};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) m[j * 4 + i] = s->orientation[i * 3 + j];
  m[15] = 1.0f;
  glMultMatrixf(m);
  glColor4f(1, 1, 1, 1);
  const float position[3] = {s->x, s->y, s->z};
  if (pass == 0)
    model_draw_rigid(s->model, eye, position, s->orientation);
  else
    model_draw_reflections_rigid(s->model, eye, position, s->orientation);
  glPopMatrix();
}
