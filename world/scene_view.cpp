// The view set-up and the sky.
#include <GL/gl.h>

#include <ctime>

#include "base/gfx/glcaps.h"
#include "base/gfx/model_draw.h"
#include "base/gfx/shaders.h"
#include "base/ui/ui.h"
#include "world/camera.h"
#include "world/lighting.h"
#include "world/scene.h"
#include "world/terrain.h"

int g_fugly;
int g_stat_billboards;
int g_stat_texture_changes;
double g_stat_scene_cpu_seconds;

namespace {

// 2886 sqrt(3) lies just inside the far plane.
constexpr float SKY_SCALE = 2886.0f;
// Inset so that the sky textures' edges do not bleed into the seams.
constexpr float SKY_LOW = 1.0f / 128.0f, SKY_HIGH = 127.0f / 128.0f;

struct SkyFace {
  int Lighting::*texture;
  float corners[4][3];
};

const SkyFace SKY_FACES[5] = {
    {&Lighting::sky_n, {{-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}}},
    {&Lighting::sky_e, {{1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {1, 1, 1}}},
    {&Lighting::sky_s, {{1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}}},
    {&Lighting::sky_w, {{-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}}},
    {&Lighting::sky_u, {{-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}}},
};
const float SKY_COORDS[4][2] = {
    {SKY_LOW, SKY_LOW}, {SKY_LOW, SKY_HIGH}, {SKY_HIGH, SKY_HIGH}, {SKY_HIGH, SKY_LOW}};

// The box has no bottom, and the ground covers the opening only while the
// eye is over the field and low. From above or outside the field the
// opening would show whatever the colour buffer held, so each side face's
// lowest row is carried on to the nadir: a triangle from its two lower
// corners (1 and 2) to the bottom's centre, seamless with the face.
void sky_cap(const SkyFace& face) {
  const float nadir[3] = {0, -1, 0};
  glBegin(GL_TRIANGLES);
  glTexCoord2fv(SKY_COORDS[1]);
  glVertex3fv(face.corners[1]);
  glTexCoord2f(0.5f, SKY_HIGH);
  glVertex3fv(nadir);
  glTexCoord2fv(SKY_COORDS[2]);
  glVertex3fv(face.corners[2]);
  glEnd();
}

}  // namespace

void scene_stats_reset() {
  g_stat_model_verts = 0;
  g_stat_model_tris = 0;
  g_stat_billboards = 0;
  g_stat_texture_changes = 0;
  g_stat_scene_cpu_seconds = 0;
  g_gl.program_switches = 0;
}

double scene_clock() {
  // The thread's own processor time: a busy machine's other work and the
  // GL driver's threads do not count.
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

void scene_camera_set(const float* eye, const float* rotation) {
  for (int k = 0; k < 3; k++) g_camera.eye[k] = eye[k];
  for (int k = 0; k < 9; k++) g_camera.rotation[k] = rotation[k];
  for (int k = 0; k < 3; k++) {
    g_terrain->camera_eye[k] = eye[k];
    g_terrain->camera_forward[k] = -rotation[k * 3 + 2];
  }
}

void scene_rotation_load(const float* rotation) {
  // World directions into camera axes: the rows of this matrix are the
  // rotation's columns (GL stores it column by column).
  float m[16] = {};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) m[j * 4 + i] = rotation[j * 3 + i];
  m[15] = 1.0f;
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(m);
  if (g_gl.fragment_shader) shader_set_envmat(rotation);
}

void scene_translate(const float* eye) { glTranslatef(-eye[0], -eye[1], -eye[2]); }

void scene_sun() {
  const Lighting& l = g_lighting;
  glEnable(GL_LIGHT0);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
  const float global[4] = {l.global_ambient[0], l.global_ambient[1], l.global_ambient[2], 1};
  const float position[4] = {l.sun_vector[0], l.sun_vector[1], l.sun_vector[2], 0};
  const float ambient[4] = {l.ambient[0], l.ambient[1], l.ambient[2], 1};
  const float sun[4] = {l.sun_color[0], l.sun_color[1], l.sun_color[2], 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
  glLightfv(GL_LIGHT0, GL_POSITION, position);  // world space: after the camera
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, sun);
  glLightfv(GL_LIGHT0, GL_SPECULAR, sun);
}

void scene_depth_opaque() {
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GEQUAL, 0.75f);
}

void scene_view_setup(const float* eye, const float* rotation, float fov) {
  scene_set_projection(static_cast<float>(g_window_width), static_cast<float>(g_window_height),
                       fov);
  scene_camera_set(eye, rotation);
  scene_rotation_load(rotation);
  glEnable(GL_DEPTH_TEST);
  scene_translate(eye);
  scene_sun();
  scene_depth_opaque();
}

void scene_sky() {
  if (g_fugly) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return;
  }
  glClear(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  glColor4f(1, 1, 1, 1);
  glPushMatrix();
  glScalef(SKY_SCALE, SKY_SCALE, SKY_SCALE);
  for (const SkyFace& face : SKY_FACES) {
    glBindTexture(GL_TEXTURE_2D, g_lighting.*face.texture);
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; k++) {
      glTexCoord2fv(SKY_COORDS[k]);
      glVertex3fv(face.corners[k]);
    }
    glEnd();
    if (face.texture != &Lighting::sky_u) sky_cap(face);
  }
  glPopMatrix();
}
