#include "world/camera.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>

#include "base/gfx/text.h"
#include "base/ui/settings.h"
#include "base/ui/ui.h"
#include "base/util/core.h"
#include "platform/log.h"
#include "platform/window.h"
#include "race/race.h"

float g_listener_vel[3];
int g_title_texture;
int g_print_orientation;

namespace {

// The rider's head points in the rider body's coordinates: low and high.
constexpr float HEAD_LOW[3] = {0.0f, 0.5f, -0.4f};
constexpr float HEAD_HIGH[3] = {0.0f, 1.058383f, -1.1933695f};

constexpr float PI = 3.14159265358979f;

}  // namespace

void scene_set_projection(float width, float height, float fov) {
  glViewport(0, 0, static_cast<int>(width), static_cast<int>(height));
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  float t = std::tan(fov * PI / 360.0f);
  if (width / height <= 4.0f / 3.0f) {
    g_view_slope_x = t;
    g_view_slope_y = t * height / width;
  } else {
    // Wider than 4:3 keeps the vertical extent of a 4:3 window.
    g_view_slope_y = 0.75f * t;
    g_view_slope_x = g_view_slope_y * width / height;
  }
  float k = VIEW_NEAR;
  glFrustum(-k * g_view_slope_x, k * g_view_slope_x, -k * g_view_slope_y,
            k * g_view_slope_y, VIEW_NEAR, VIEW_FAR);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void camera_from_angles(float* rotation, float pitch, float yaw) {
  float cy = std::cos(yaw), sy = std::sin(yaw);
  float cp = std::cos(pitch), sp = std::sin(pitch);
  const float right[3] = {-cy, 0.0f, sy};
  const float up[3] = {-sp * sy, cp, -sp * cy};
  const float back[3] = {-sy * cp, -sp, -cy * cp};
  for (int i = 0; i < 3; i++) {
    rotation[i * 3 + 0] = right[i];
    rotation[i * 3 + 1] = up[i];
    rotation[i * 3 + 2] = back[i];
  }
}

void camera_matrix_from_quat(float* r, float w, float x, float y, float z) {
  r[0] = 1 - 2 * y * y - 2 * z * z;
  r[1] = 2 * x * y - 2 * w * z;
  r[2] = 2 * x * z + 2 * w * y;
  r[3] = 2 * x * y + 2 * w * z;
  r[4] = 1 - 2 * x * x - 2 * z * z;
  r[5] = 2 * y * z - 2 * w * x;
  r[6] = 2 * x * z - 2 * w * y;
  r[7] = 2 * y * z + 2 * w * x;
  r[8] = 1 - 2 * x * x - 2 * y * y;
}

void camera_first_person(dBodyID rider, const float origin[3], Camera* camera) {
  float h = static_cast<float>(g_setting_first_person_height.value);
  dVector3 head;
  dBodyVectorToWorld(rider, HEAD_LOW[0] + (HEAD_HIGH[0] - HEAD_LOW[0]) * h,
                     HEAD_LOW[1] + (HEAD_HIGH[1] - HEAD_LOW[1]) * h,
                     HEAD_LOW[2] + (HEAD_HIGH[2] - HEAD_LOW[2]) * h, head);
  const dReal* r = dBodyGetRotation(rider);  // 3x4, row by row
  float* m = camera->rotation;
  for (int i = 0; i < 3; i++) {
    camera->eye[i] = origin[i] + static_cast<float>(head[i]);
    for (int j = 0; j < 3; j++) m[i * 3 + j] = static_cast<float>(r[i * 4 + j]);
  }
  if (g_print_orientation) {
    printf("t=%f p0=%f p1=%f p2=%f x0=%f x1=%f x2=%f z0=%f z1=%f z2=%f\n",
           g_tick * TICK_SECONDS, camera->eye[0], camera->eye[1], camera->eye[2], m[0], m[3],
           m[6], m[2], m[5], m[8]);
  }
  // Pitch down about the camera's right axis: turn up and back in every row.
  float a = static_cast<float>(g_setting_first_person_angle.value) * PI / 180.0f;
  float c = std::cos(a), s = std::sin(a);
  for (int i = 0; i < 3; i++) {
    float u = m[i * 3 + 1], b = m[i * 3 + 2];
    m[i * 3 + 1] = u * c - b * s;
    m[i * 3 + 2] = u * s + b * c;
  }
}

void scene_draw_loading(const char* message) {
  float sx = g_view_slope_x, sy = g_view_slope_y;
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_ALPHA_TEST);
  // The scene leaves face culling on, and the box and the text are not
  // all wound the same way.
  glDisable(GL_CULL_FACE);
  glPushMatrix();
  glTranslatef(0.0f, 0.0f, -1.0f);
  ui_box(0.0f, 0.0f, 0.0f, 1.0f, -sx, sy, sx, -sy);
  // The title picture: a square half as high as the view, centred.
  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  glBindTexture(GL_TEXTURE_2D, g_title_texture);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  float h = 0.5f * sy;
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(-h, h);
  glTexCoord2f(0, 1);
  glVertex2f(-h, -h);
  glTexCoord2f(1, 1);
  glVertex2f(h, -h);
  glTexCoord2f(1, 0);
  glVertex2f(h, h);
  glEnd();
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
  glPopMatrix();
  if (message && message[0]) {
    orba_log("%s\n", message);
    ui_begin_overlay(25.0f);
    text_draw(1.0f, 1.0f, 1.0f, 1.0f, message);
    ui_end();
  }
  glLoadIdentity();
  scene_draw_version_label();
}

void scene_draw_version_label() {
  float sx = g_view_slope_x, sy = g_view_slope_y;
  glPushMatrix();
  glLoadIdentity();
  // The top right corner, on the menus' title row: every page's title box
  // stands at the left, and below it the menus' rows reach the right edge
  // (the lists at 4:3) and the bottom (the disclaimer, "Next Page").
  glTranslatef(sx, sy, -1.0f);
  glScalef(sy / 16.0f, sy / 16.0f, sy / 16.0f);
  glTranslatef(0.0f, -1.0f, 0.0f);
  text_draw_right_shadowed(0.75f, 0.75f, 0.75f, 1.0f, 0.0f, VERSION_LABEL);
  glPopMatrix();
}

void scene_loading_step(const char* message) {
  OrbaFrame* frame = orba_frame_begin(g_window);
  if (!frame) return;
  scene_set_projection(static_cast<float>(frame->width), static_cast<float>(frame->height),
                       static_cast<float>(g_setting_fov.value));
  scene_draw_loading(message);
  orba_frame_end(g_window);
}
