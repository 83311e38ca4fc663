// Bike and rider drawing.
#include "bike/bike_draw.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "base/gfx/glcaps.h"
#include "base/gfx/model_draw.h"
#include "base/gfx/shaders.h"
#include "base/gfx/texture.h"
#include "bike/bike.h"
#include "bike/rider_math.h"
#include "world/gates.h"
#include "world/lighting.h"

namespace {

// Draws a bike from the poses of its ODE bodies, in a lit pass and then an additive pass for
// reflections. Rigid parts go under their body's matrix, while the rider's models are skinned with
// bones computed in the coordinates of a copy of his body, leaned for drawing and shared by both
// passes. The binding functions choose textures and shader program together and leave unit 0
// active, which the drawing that follows counts on. Without fragment shaders the same path runs
// with the base textures alone.
struct Pose {
  float position[3];
  float rotation[9];  // row by row
};

// ODE's rows of four into GL's column-major 4x4.
void push_matrix(const dReal* p, const dReal* r) {
  float m[16] = {};
  // ODE pads its rows to four, GL stores columns: row 1, column 2 is r[6] there and m[9] here. The
  // padding is skipped.
  for (int row = 0; row < 3; row++)
    for (int col = 0; col < 3; col++) m[col * 4 + row] = (float)r[row * 4 + col];
  m[12] = (float)p[0];
  m[13] = (float)p[1];
  m[14] = (float)p[2];
  m[15] = 1;
  // Leaves the matrix on the stack; the caller has to pop it after drawing.
  glPushMatrix();
  glMultMatrixf(m);
}

// Packs the rows without ODE's padding, so r[6] becomes rotation[5]. The model drawing takes this
// form beside the GL matrix.
void pose_of(const dReal* p, const dReal* r, Pose* out) {
  for (int k = 0; k < 3; k++) out->position[k] = (float)p[k];
  for (int row = 0; row < 3; row++)
    for (int col = 0; col < 3; col++) out->rotation[row * 3 + col] = (float)r[row * 4 + col];
}

bool shaders() { return g_gl.fragment_shader != 0; }

// Leaves the given unit active, so callers must switch back to unit 0 before they touch the base
// texture. Texture 0 also disables the unit, so nothing stale is mixed in.
void unit_texture(int unit, int texture) {
  rglActiveTextureARB(GL_TEXTURE0 + unit);
  glBindTexture(GL_TEXTURE_2D, (GLuint)(texture));
  if (texture)
    glEnable(GL_TEXTURE_2D);
  else
    glDisable(GL_TEXTURE_2D);
}

// A rigid model under its body's matrix, in either pass.
void draw_rigid(Model* model, dBodyID body, const float* eye, bool reflections) {
  // Tested before the push, so a missing model leaves the matrix stack balanced.
  if (!model) return;
  float position[3], rotation[9];
  bikedraw_push_body_matrix(body, position, rotation);
  if (reflections)
    model_draw_reflections_rigid(model, eye, position, rotation);
  else
    model_draw_rigid(model, eye, position, rotation);
  glPopMatrix();
}

// What both passes need of the rider, computed once per draw. The bone arrays hold nothing until
// bikedraw_rider_bones has filled them, and they fit only the body stored beside them.
struct Rider {
  RiderBody body;
  Pose pose;
  float origins[BONE_COUNT][3];
  float rotations[BONE_COUNT][9];
};

// Pushes the leaned body's matrix, not the physics body's. The bones are relative to that leaned
// body, so mixing the two would shift the skin off its skeleton.
void draw_skinned(Model* model, const Bike* bike, const Rider& r, const float* eye,
                  bool reflections) {
  if (!model) return;
  push_matrix(r.body.position, r.body.rotation);
  const float* rest = &bike->model.rider_bind_points[0][0];
  if (reflections)
    model_draw_reflections(model, eye, r.pose.position, r.pose.rotation, rest, &r.origins[0][0],
                           &r.rotations[0][0], BONE_COUNT);
  else
    model_draw(model, eye, r.pose.position, r.pose.rotation, rest, &r.origins[0][0],
               &r.rotations[0][0], BONE_COUNT);
  glPopMatrix();
}

// The model must not be null here; both callers test it first. The rotation comes as nine packed
// floats, so the matrix is built here instead of by push_matrix, which expects ODE's rows of four.
void draw_head(Model* model, const Bike* bike, const Rider& r, const float* eye,
               bool reflections) {
  float position[3], rotation[9];
  bikedraw_head_orientation(bike, &r.body, position, rotation);
  float m[16] = {};
  for (int row = 0; row < 3; row++)
    for (int col = 0; col < 3; col++) m[col * 4 + row] = rotation[row * 3 + col];
  m[12] = position[0];
  m[13] = position[1];
  m[14] = position[2];
  m[15] = 1;
  glPushMatrix();
  glMultMatrixf(m);
  if (reflections)
    model_draw_reflections_rigid(model, eye, position, rotation);
  else
    model_draw_rigid(model, eye, position, rotation);
  glPopMatrix();
}

bool reflects(const Model* model) { return model && model_has_reflections(model); }

// Debug: a black 3 x 3 ft square at the point, and two coloured 2 x 2 ft
// squares h above and below it, seen from either side.
void path_marker(const LinePoint& p, float h, const float colour[3]) {
  glDisable(GL_CULL_FACE);
  auto square = [&](float y, float half) {
    glBegin(GL_QUADS);
    glVertex3f(p.x - half, y, p.z - half);
    glVertex3f(p.x + half, y, p.z - half);
    glVertex3f(p.x + half, y, p.z + half);
    glVertex3f(p.x - half, y, p.z + half);
    glEnd();
  };
  glColor3f(0, 0, 0);
  square(p.y, 1.5f);
  glColor3fv(colour);
  square(p.y + h, 1);
  square(p.y - h, 1);
  // White again, because under GL_MODULATE the current colour would tint textures drawn unlit
  // later.
  glColor3f(1, 1, 1);
}

void draw_robot_path(const Bike* bike) {
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glDisable(GL_LIGHTING);
  const LinePoint* points = (const LinePoint*)bike->robot_path.items;
  for (int i = 0; i < bike->robot_path.count; i++) {
    const float white[3] = {1, 1, 1}, grey[3] = {0.5f, 0.5f, 0.5f}, air[3] = {0.5f, 0.5f, 1};
    // The point the robot is heading for is white, with its squares 0.25 ft from the middle
    // instead of 0.125. Other points are grey, or bluish where the stored speed is negative.
    bool target = i == bike->robot.progress_index;
    path_marker(points[i], target ? 0.25f : 0.125f,
                target ? white : points[i].speed >= 0 ? grey : air);
  }
}

}  // namespace

// A specular map counts only together with a normal map; by itself it is dropped and the plain lit
// program runs. Without shaders the two maps are ignored.
void bikedraw_bind_texture_set(int base, int normal, int specular) {
  if (shaders()) {
    unit_texture(2, normal && specular ? specular : 0);
    unit_texture(1, normal);
    shader_program_use(normal && specular ? SHADER_NORM_SPEC_LIT
                       : normal           ? SHADER_NORM_LIT
                                          : SHADER_LIT);
    // unit_texture left unit 1 active, and without this switch the base texture would replace the
    // normal map there.
    rglActiveTextureARB(GL_TEXTURE0);
  }
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, (GLuint)(base));
}

// Chooses the program for the reflection pass but leaves unit 0 alone, where bikedraw_draw has
// bound the sky's picture once for all parts.
void bikedraw_bind_environment(int normal) {
  if (!shaders()) return;
  unit_texture(1, normal);
  rglActiveTextureARB(GL_TEXTURE0);
  shader_program_use(normal ? SHADER_NORM_ENV : SHADER_ENV);
}

// Gives the pose twice, as the pushed GL matrix and as packed floats for the model code. The
// caller must call glPopMatrix.
void bikedraw_push_body_matrix(dBodyID body, float position[3], float rotation[9]) {
  const dReal* p = dBodyGetPosition(body);
  const dReal* r = dBodyGetRotation(body);
  push_matrix(p, r);
  Pose pose;
  pose_of(p, r, &pose);
  memcpy(position, pose.position, sizeof pose.position);
  memcpy(rotation, pose.rotation, sizeof pose.rotation);
}

// Leans the drawn rider when his shoulders come close to the grips and returns how much, from 0 to
// 1. The result goes to *out alone; the physics body is not changed, and at 0 *out holds its plain
// pose.
float bikedraw_leaned_rider(const Bike* bike, RiderBody* out) {
  rider_body_read(bike->bodies[BODY_RIDER], out);
  const BikeModel& m = bike->model;
  const float* shoulder = m.rider_points[RIDER_LEFT_SHOULDER];
  const float* grip = m.rider_points[RIDER_LEFT_GRIP];
  const float* hip = m.rider_points[RIDER_LEFT_HIP];
  dVector3 a, b;
  dBodyGetRelPointPos(bike->bodies[BODY_RIDER], 0, shoulder[1], shoulder[2], a);
  dBodyGetRelPointPos(bike->bodies[BODY_STEERING], 0, grip[1], grip[2], b);
  double gap = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                         (a[2] - b[2]) * (a[2] - b[2]));
  // The lean starts when the gap falls below 1.25 ft and is full at 0.25 ft. A gap of 0.85 gives f
  // = 0.4, which adds 0.15 of z to y, a turn of about 8.5 degrees about x.
  float f = fminf(fmaxf(1.25f - (float)gap, 0.0f), 1.0f);
  if (!(f > 0)) return 0;
  dReal* r = out->rotation;
  V3 x = {(float)r[0], (float)r[4], (float)r[8]};
  V3 y = {(float)r[1], (float)r[5], (float)r[9]};
  V3 z = {(float)r[2], (float)r[6], (float)r[10]};
  V3 y1 = unit_or(y + z * (0.375f * f), y);
  // The cross products rebuild a right-handed set of unit axes around the unchanged x axis, so the
  // matrix stays a pure rotation.
  V3 z1 = cross(x, y1);
  V3 y2 = cross(z1, x);
  // The left hip stays where the physics put it.
  V3 hip_world = {0, 0, 0};
  // Must be worked out before the new axes overwrite r. Afterwards the position is solved
  // backwards from this point, so the turn pivots about the hip.
  for (int k = 0; k < 3; k++) {
    float* h = &hip_world.x + k;
    *h = (float)(out->position[k] + r[k * 4] * hip[0] + r[k * 4 + 1] * hip[1] + r[k * 4 + 2] * hip[2]);
  }
  V3 axes[3] = {x, y2, z1};
  for (int row = 0; row < 3; row++)
    for (int col = 0; col < 3; col++) r[row * 4 + col] = (&axes[col].x)[row];
  for (int k = 0; k < 3; k++)
    out->position[k] = (&hip_world.x)[k] - (r[k * 4] * hip[0] + r[k * 4 + 1] * hip[1] + r[k * 4 + 2] * hip[2]);
  return f;
}

// The pose functions deliver world coordinates, while the skinned models are drawn under the
// rider's matrix, so everything is brought into his axes here. Pass the same leaned body that the
// drawing will use.
void bikedraw_rider_bones(const Bike* bike, const RiderBody* rider, float origins[][3],
                          float rotations[][9]) {
  RiderPose pose;
  rider_pose_arms(bike, rider, &pose);
  rider_pose_legs(bike, rider, &pose);
  rider_pose_torso(bike, rider, &pose);
  const dReal* r = rider->rotation;
  const dReal* p = rider->position;
  // R^T v: the components of v along the body's axes (R's columns).
  auto into_body = [&](const float* v, float* out) {
    for (int col = 0; col < 3; col++)
      out[col] = (float)(r[col] * v[0] + r[4 + col] * v[1] + r[8 + col] * v[2]);
  };
  for (int k = 0; k < BONE_COUNT; k++) {
    float d[3];
    // Origins are points and need the body's position subtracted first; the frame axes below are
    // directions and are just turned.
    for (int i = 0; i < 3; i++) d[i] = (float)(pose.origins[k][i] - p[i]);
    into_body(d, origins[k]);
    for (int e = 0; e < 3; e++) into_body(pose.frames[k][e], &rotations[k][e * 3]);
  }
}

void bikedraw_draw(Bike* bike, int view_mode, const float* eye) {
  Rider rider;
  bikedraw_leaned_rider(bike, &rider.body);
  pose_of(rider.body.position, rider.body.rotation, &rider.pose);
  bool outside = view_mode == VIEW_OUTSIDE;
  // From the rider's own eyes the back of the bike is out of sight, and the
  // fork lower and wheels are too close for reflections to tell.
  bool own_view = !outside && bike->crash_timer == 0;
  bool draw_rider = view_mode != VIEW_FIRST_PERSON_HIDDEN && bike->rider_model;
  Model* body_model =
      view_mode == VIEW_FIRST_PERSON && bike->rider_fp_model ? bike->rider_fp_model : bike->rider_model;

  glEnable(GL_LIGHTING);
  const float material[4] = {1, 1, 1, g_model_alpha};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  dBodyID* b = bike->bodies;
  bikedraw_bind_texture_set(bike->bike_texture, bike->bike_normal_map, bike->bike_specular_map);
  draw_rigid(bike->frame_model, b[BODY_FRAME], eye, false);
  draw_rigid(bike->fork_upper_model, b[BODY_STEERING], eye, false);
  draw_rigid(bike->fork_lower_model, b[BODY_FORK_LOWER], eye, false);
  if (!own_view) draw_rigid(bike->swingarm_model, b[BODY_SWINGARM], eye, false);

  bikedraw_bind_texture_set(bike->wheel_texture, bike->wheel_normal_map, bike->wheel_specular_map);
  draw_rigid(bike->front_wheel_model, b[BODY_FRONT_WHEEL], eye, false);
  if (!own_view) draw_rigid(bike->rear_wheel_model, b[BODY_REAR_WHEEL], eye, false);

  if (draw_rider) {
    bikedraw_rider_bones(bike, &rider.body, rider.origins, rider.rotations);
    bikedraw_bind_texture_set(bike->rider_texture, bike->rider_normal_map, bike->rider_specular_map);
    draw_skinned(body_model, bike, rider, eye, false);
  }
  if (outside && bike->head_model) {
    bikedraw_bind_texture_set(bike->head_texture, bike->head_normal_map, bike->head_specular_map);
    draw_head(bike->head_model, bike, rider, eye, false);
  }

  // The plates have no maps of their own, so both are passed as 0 and the units holding the head's
  // or rider's maps are switched off.
  bikedraw_bind_texture_set(bike->number_plate_texture, 0, 0);
  draw_rigid(bike->front_plate_model, b[BODY_STEERING], eye, false);
  draw_rigid(bike->side_plates_model, b[BODY_FRAME], eye, false);
  bool rider_plate = outside && bike->rider_plate_model && bike->rider_model;
  if (rider_plate) {
    if (!draw_rider) bikedraw_rider_bones(bike, &rider.body, rider.origins, rider.rotations);
    draw_skinned(bike->rider_plate_model, bike, rider, eye, false);
  }

  // Reflections: the sky's picture added over every reflective coat.
  glDisable(GL_LIGHTING);
  // Pure addition: black in the sky's picture adds nothing, and the lit colours below stay in
  // place.
  glBlendFunc(GL_ONE, GL_ONE);
  // Unit 2 is cleared once here, because bikedraw_bind_environment sets only unit 1.
  if (shaders()) unit_texture(2, 0);
  rglActiveTextureARB(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, (GLuint)(g_lighting.sky_env));
  bool bound = false;
  struct Part {
    Model* model;
    int body;
    bool shown;
  } bike_parts[] = {{bike->frame_model, BODY_FRAME, true},
                    {bike->fork_upper_model, BODY_STEERING, true},
                    {bike->fork_lower_model, BODY_FORK_LOWER, !own_view},
                    {bike->swingarm_model, BODY_SWINGARM, !own_view}};
  for (const Part& part : bike_parts) {
    if (!part.shown || !reflects(part.model)) continue;
    // The four bike parts share one normal map, so the environment is bound once, at the first
    // part that reflects.
    if (!bound) bikedraw_bind_environment(bike->bike_normal_map);
    bound = true;
    draw_rigid(part.model, b[part.body], eye, true);
  }
  if (!own_view) {
    bikedraw_bind_environment(bike->wheel_normal_map);
    if (reflects(bike->front_wheel_model)) draw_rigid(bike->front_wheel_model, b[BODY_FRONT_WHEEL], eye, true);
    if (reflects(bike->rear_wheel_model)) draw_rigid(bike->rear_wheel_model, b[BODY_REAR_WHEEL], eye, true);
  }
  if (draw_rider && reflects(body_model)) {
    bikedraw_bind_environment(bike->rider_normal_map);
    draw_skinned(body_model, bike, rider, eye, true);
  }
  if (outside && reflects(bike->head_model)) {
    bikedraw_bind_environment(bike->head_normal_map);
    draw_head(bike->head_model, bike, rider, eye, true);
  }
  // Binds without a normal map, matching the plates' lit pass; otherwise the rider's or head's map
  // would still shape their reflections.
  bikedraw_bind_environment(0);
  if (reflects(bike->front_plate_model)) draw_rigid(bike->front_plate_model, b[BODY_STEERING], eye, true);
  if (reflects(bike->side_plates_model)) draw_rigid(bike->side_plates_model, b[BODY_FRAME], eye, true);
  if (rider_plate && reflects(bike->rider_plate_model))
    draw_skinned(bike->rider_plate_model, bike, rider, eye, true);

  // Puts back the fixed program with unit 1 off and unit 0 active, so that code drawing after the
  // bike does not inherit its shader.
  if (shaders()) {
    unit_texture(1, 0);
    rglActiveTextureARB(GL_TEXTURE0);
    shader_program_use(SHADER_FIXED);
  }
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (g_debug_level == 2) draw_robot_path(bike);
}
