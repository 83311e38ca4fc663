// Building a bike: model row, graphics with their variants and fallbacks,
// number plate, seven bodies with their composed masses and six joints,
// and placing it: rest pose, turning, moving, enabling.
#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/data/stream.h"
#include "base/gfx/glcaps.h"
#include "base/gfx/model.h"
#include "base/gfx/texture.h"
#include "base/util/msg.h"
#include "bike/bike.h"
#include "bike/physics.h"
#include "bike/shape.h"
#include "platform/glproc.h"
#include "world/gates.h"

// Turns a model row and a few texture names into a complete bike, and takes it apart again.
// Creation copies the row into the bike, and the later steps read that copy: shapes, then texture
// and model sets with their fallbacks, then the number plate and surface maps, which depend on the
// sets finally chosen. After that come the ODE bodies in rest pose, the joints, whose zero
// positions are taken from that pose, and a reset that gives the run-time fields their starting
// values. The moving functions change the finished bodies in place, so they need a bike that
// bike_create has completed.
char* bike_variant_model_path(const char* model_name, const char* texture_name,
                              const char* extension) {
  if (!model_name || !texture_name || !extension) return nullptr;
  const char* dot = strrchr(model_name, '.');
  // A dot followed by a slash belongs to a folder name, as in "v1.2/frame", and is no extension to
  // cut at.
  if (!dot || strchr(dot, '/')) return nullptr;
  const char* slash = strrchr(texture_name, '/');
  const char* file = slash ? slash + 1 : texture_name;
  const char* first = strchr(file, '-');
  const char* second = first ? strchr(first + 1, '-') : nullptr;
  if (!second) return nullptr;
  // The variant runs from the first dash up to the second, first dash included. For the model
  // "parts/frame.wm" and the texture "skins/bike-red-1.png" it is "-red", 4 bytes, and the result
  // is "parts/frame-red.wm". With fewer than two dashes there is no variant and the result is
  // null.
  size_t stem = (size_t)(dot - model_name), variant = (size_t)(second - first);
  size_t tail = strlen(extension);
  char* path = (char*)mem_alloc_or_die(stem + variant + tail + 1);
  memcpy(path, model_name, stem);
  memcpy(path + stem, first, variant);
  memcpy(path + stem + variant, extension, tail + 1);
  return path;
}

// Without a variant in the texture's name this loads the plain model. With one it tries the
// variant beside the model, then beside the texture, and does not go back to the plain model; null
// then tells load_graphics to reload a set whose main model is missing.
Model* bike_load_model(const char* model_name, const char* texture_name, int warn) {
  char* variant = bike_variant_model_path(model_name, texture_name, ".wm");
  if (!variant) {
    Model* model = model_load(model_name);
    if (!model && warn) msg_printf("Warning: Can't load %.900s", model_name);
    return model;
  }
  Model* model = model_load(variant);
  if (!model) {
    if (const char* slash = strrchr(texture_name, '/')) {
      const char* part = strrchr(variant, '/');
      // The variant's bare file name, to be joined to the texture's folder. Without a slash a
      // leading '@' has to be skipped, or it would land in the middle of the new path:
      // "@frame-red.wm" and "skins/bike-red-1.png" give "skins/frame-red.wm".
      part = part ? part + 1 : variant + (variant[0] == '@');
      size_t folder = (size_t)(slash + 1 - texture_name), length = strlen(part);
      char* beside = (char*)mem_alloc_or_die(folder + length + 1);
      memcpy(beside, texture_name, folder);
      memcpy(beside + folder, part, length + 1);
      model = model_load(beside);
      if (!model && warn) msg_printf("Warning: Can't load %.450s or %.450s", variant, beside);
      free(beside);
    } else if (warn) {
      msg_printf("Warning: Can't load %.900s", variant);
    }
  }
  free(variant);
  return model;
}

// The name with its last "." suffix (or nothing) replaced by suffix.
static char* with_suffix(const char* name, const char* suffix) {
  const char* dot = strrchr(name, '.');
  size_t stem = dot && !strchr(dot, '/') ? (size_t)(dot - name) : strlen(name);
  size_t length = strlen(suffix);
  char* result = (char*)mem_alloc_or_die(stem + length + 1);
  memcpy(result, name, stem);
  memcpy(result + stem, suffix, length + 1);
  return result;
}

// Tries the three suffixes on the texture's own name before turning to the base name, so a map
// made for this very texture wins over a shared one. The first nonzero id ends the search; 0 means
// that no candidate loaded.
static int first_map(const char* texture_name, const char* base_name, const char* const* suffixes) {
  // A base that is the texture itself would only try the same names again.
  const char* names[] = {texture_name,
                         base_name && texture_name && !strcmp(base_name, texture_name) ? nullptr
                                                                                      : base_name};
  for (const char* name : names) {
    if (!name) continue;
    for (int i = 0; i < 3; i++) {
      char* candidate = with_suffix(name, suffixes[i]);
      int id = tex_load(candidate);
      free(candidate);
      if (id) return id;
    }
  }
  return 0;
}

int bike_load_normal_map(const char* texture_name, const char* base_name) {
  static const char* const SUFFIXES[] = {"_norm.seq", "_norm.png", "_norm.ppm"};
  // The normal map is bound to unit 1 beside the base texture on unit 0, so shader drawing needs
  // two units for it.
  if (g_gl.fragment_shader && g_gl_texture_units < 2) return 0;
  return first_map(texture_name, base_name, SUFFIXES);
}

int bike_load_specular_map(const char* texture_name, const char* base_name) {
  static const char* const SUFFIXES[] = {"_spec.seq", "_spec.png", "_spec.ppm"};
  // The specular map goes on unit 2, one beyond the normal map, hence three units.
  if (g_gl.fragment_shader && g_gl_texture_units < 3) return 0;
  return first_map(texture_name, base_name, SUFFIXES);
}

// Centred on the body's origin, as ODE requires of every body mass.
static void set_centred_mass(dBodyID body, dMass* mass) {
  dMassTranslate(mass, -mass->c[0], -mass->c[1], -mass->c[2]);
  dBodySetMass(body, mass);
}

// dMassRotate turns the inertia tensor and the centre of mass together, so the parts must already
// stand in their places when this is called.
static void rotate_about_x(dMass* mass, double angle) {
  dMatrix3 r;
  dRFromAxisAndAngle(r, 1, 0, 0, angle);
  dMassRotate(mass, r);
}

void bike_wheel_mass(dBodyID body, const WheelSpec* spec) {
  dMass total, tyre;
  dMassSetSphereTotal(&total, spec->hub_mass, spec->hub_radius);
  for (int i = 0; i < 16; i++) {
    double angle = i * M_PI / 8;
    // Set afresh for each sphere, because dMassTranslate moves the mass in place and the shifts
    // would otherwise add up.
    dMassSetSphereTotal(&tyre, spec->tyre_mass / 16.0, spec->tube_radius);
    dMassTranslate(&tyre, 0, spec->major_radius * cos(angle), spec->major_radius * sin(angle));
    dMassAdd(&total, &tyre);
  }
  set_centred_mass(body, &total);
}

// Two legs along the body's z axis, turned about x by atan(dz/dy).
static void fork_mass(dBodyID body, const BikeModel& m) {
  dMass total, leg;
  dMassSetZero(&total);
  for (int side = -1; side <= 1; side += 2) {
    // Each leg takes half the mass, so the body weighs m.fork_mass. Direction 3 is the capsule's z
    // axis. make_bodies applies this to the steering and to the fork lower, so each of those two
    // bodies carries the full m.fork_mass.
    dMassSetCapsuleTotal(&leg, m.fork_mass / 2.0, 3, m.fork_leg_spacing / 8.0,
                         m.fork_length * 2.0 / 3);
    dMassTranslate(&leg, side * m.fork_leg_spacing / 2.0, 0, 0);
    dMassAdd(&total, &leg);
  }
  double dy = m.fork_lower_pos[1] - m.steering_pos[1], dz = m.fork_lower_pos[2] - m.steering_pos[2];
  rotate_about_x(&total, atan(dz / dy));
  set_centred_mass(body, &total);
}

// Two arms from the pivot to the rear axle, turned about x by -atan(dy/dz).
static void swingarm_mass(dBodyID body, const BikeModel& m) {
  const float* axle = m.rear_wheel_spec.pos;
  double dx = axle[0] - m.swingarm_pivot[0], dy = axle[1] - m.swingarm_pivot[1],
         dz = axle[2] - m.swingarm_pivot[2];
  // The arms are as long as the distance from pivot to axle. With dx = 0, dy = -0.3 and dz = 0.4
  // the length is 0.5 and the turn below is +36.9 degrees, which brings the z axis to (0, -0.6,
  // 0.8), the direction from pivot to axle.
  double length = sqrt(dx * dx + dy * dy + dz * dz), side = m.frame_size[0];
  dMass total, arm;
  dMassSetZero(&total);
  for (int s = -1; s <= 1; s += 2) {
    dMassSetBoxTotal(&arm, m.swingarm_mass, side / 4, side / 4, length);
    dMassTranslate(&arm, s * side / 2, 0, 0);
    dMassAdd(&total, &arm);
  }
  rotate_about_x(&total, -atan(dy / dz));
  set_centred_mass(body, &total);
}

// All these positions share one set of model coordinates, in which the bike stands unturned. The
// pointer leads into the bike's own copy of the model, so it is valid as long as the bike is.
static const float* rest_position(const Bike* bike, int body) {
  const BikeModel& m = bike->model;
  switch (body) {
    case BODY_FRAME: return m.frame_pos;
    case BODY_FRONT_WHEEL: return m.front_wheel_spec.pos;
    case BODY_REAR_WHEEL: return m.rear_wheel_spec.pos;
    case BODY_STEERING: return m.steering_pos;
    case BODY_FORK_LOWER: return m.fork_lower_pos;
    case BODY_SWINGARM: return m.swingarm_pos;
    default: return m.rider_pos;
  }
}

// Holds each body index once. Creation and reset both walk this list, so a new body has to be
// added here as well as to rest_position.
static const int PLACEMENT_ORDER[BODY_COUNT] = {BODY_STEERING,    BODY_FORK_LOWER,
                                                BODY_SWINGARM,    BODY_FRAME,
                                                BODY_FRONT_WHEEL, BODY_REAR_WHEEL,
                                                BODY_RIDER};

// Besides the pose this clears the velocities and the accumulated force and torque, since anything
// left there would act on the bike in the next step. The identity rotation makes body axes and
// model axes coincide at rest, which the offsets in bike_rider_attach rely on.
static void place_at_rest(Bike* bike, int index) {
  dBodyID body = bike->bodies[index];
  const float* p = rest_position(bike, index);
  dMatrix3 identity;
  dRSetIdentity(identity);
  dBodySetPosition(body, p[0], p[1], p[2]);
  dBodySetRotation(body, identity);
  dBodySetLinearVel(body, 0, 0, 0);
  dBodySetAngularVel(body, 0, 0, 0);
  dBodySetForce(body, 0, 0, 0);
  dBodySetTorque(body, 0, 0, 0);
}

static void make_bodies(Bike* bike) {
  const BikeModel& m = bike->model;
  for (int i = 0; i < BODY_COUNT; i++) bike->bodies[i] = dBodyCreate(g_world);
  // Finite rotation mode costs more per step but integrates the orientation of a fast spinning
  // body more accurately, and of these bodies the wheels spin fastest.
  dBodySetFiniteRotationMode(bike->bodies[BODY_FRONT_WHEEL], 1);
  dBodySetFiniteRotationMode(bike->bodies[BODY_REAR_WHEEL], 1);
  // The joints read the bodies' poses when their anchors and axes are set, so every body must be
  // at rest before make_joints runs.
  for (int index : PLACEMENT_ORDER) place_at_rest(bike, index);
  fork_mass(bike->bodies[BODY_STEERING], m);
  fork_mass(bike->bodies[BODY_FORK_LOWER], m);
  swingarm_mass(bike->bodies[BODY_SWINGARM], m);
  bike_set_rider_mass_distribution(bike, 1.0f / 3);
  bike_wheel_mass(bike->bodies[BODY_FRONT_WHEEL], &m.front_wheel_spec);
  bike_wheel_mass(bike->bodies[BODY_REAR_WHEEL], &m.rear_wheel_spec);
}

// Clears the whole record first, then fills in what is fixed by the wheel. The axle starts as the
// world's x axis, which is the axle's direction in the rest pose.
static void wheel_contact(WheelContact* wheel, dBodyID body, const WheelSpec& spec) {
  memset(wheel, 0, sizeof *wheel);
  wheel->body = body;
  wheel->axle[0] = 1;
  wheel->major_radius = spec.major_radius;
  wheel->tube_radius = spec.tube_radius;
}

// The fork's and the swingarm's extension stops stand a hair beyond the
// rest pose. A part resting exactly on its stop with nothing pressing it
// (a bike square to the world's axes, where every sum comes out exact)
// gives that stop a constraint with exactly zero slack; ODE's LCP solver
// meets the tie as a zero step, gives up and drops every constraint after
// it, the wheels' ground contacts among them, and the bike sinks through
// the ground. A stop just past the pose is met only by a real extension.
constexpr dReal EXTENSION_STOP = 1e-9;  // ft for the fork, radians for the swingarm

// Attaches before setting anchor and axis, because ODE stores both relative to the attached bodies
// and takes the current pose as angle zero. The order of a and b decides the sign of the angle and
// so the meaning of the stops. A null axis leaves the axis to the caller.
static dJointID hinge(Bike* bike, int a, int b, const float* anchor, const float* axis) {
  dJointID joint = dJointCreateHinge(g_world, nullptr);
  dJointAttach(joint, bike->bodies[a], bike->bodies[b]);
  dJointSetHingeAnchor(joint, anchor[0], anchor[1], anchor[2]);
  if (axis) dJointSetHingeAxis(joint, axis[0], axis[1], axis[2]);
  return joint;
}

// The rider's anchor lies 50 ft ahead at his height, so that small turns
// about it move him almost straight along the bike. Anchor and axes are
// taken through the frame's pose, so the joint frame is the same wherever
// the bike stands when the rider is joined to it.
static void set_rider_joint_frame(Bike* bike) {
  dJointID joint = bike->joints[JOINT_RIDER];
  dBodyID frame = bike->bodies[BODY_FRAME];
  const float* f = bike->model.frame_pos;
  dVector3 anchor, axis1, axis2;
  // The offset is relative to the frame, so the frame's rest position is subtracted. With the
  // frame at (0, 2, 0.5) and the rider at height 3 it is (0, 1, -50.5), which for a bike at rest
  // is the world point (0, 3, -50).
  dBodyGetRelPointPos(frame, -f[0], bike->model.rider_pos[1] - f[1], -50 - f[2], anchor);
  // The axis (0, 1, 1) is not of unit length; ODE normalises joint axes itself.
  dBodyVectorToWorld(frame, 0, 1, 1, axis1);
  dBodyVectorToWorld(frame, 1, 0, 0, axis2);
  dJointSetHinge2Anchor(joint, anchor[0], anchor[1], anchor[2]);
  dJointSetHinge2Axes(joint, axis1, axis2);
}

static void make_joints(Bike* bike) {
  const BikeModel& m = bike->model;
  const float x_axis[3] = {1, 0, 0};
  float steer_axis[3];
  // Points from the lower fork up to the steering head. The steering hinge turns about this line
  // and the fork slides along it, so both follow the rake of the fork.
  for (int i = 0; i < 3; i++) steer_axis[i] = m.steering_pos[i] - m.fork_lower_pos[i];
  bike->joints[JOINT_FRONT_AXLE] =
      hinge(bike, BODY_FORK_LOWER, BODY_FRONT_WHEEL, m.front_wheel_spec.pos, x_axis);
  bike->joints[JOINT_REAR_AXLE] =
      hinge(bike, BODY_SWINGARM, BODY_REAR_WHEEL, m.rear_wheel_spec.pos, x_axis);
  dJointID steering = hinge(bike, BODY_STEERING, BODY_FRAME, m.steering_pos, steer_axis);
  // The steering turns at most 45 degrees to either side of straight ahead.
  dJointSetHingeParam(steering, dParamLoStop, -M_PI / 4);
  dJointSetHingeParam(steering, dParamHiStop, M_PI / 4);
  bike->joints[JOINT_STEERING] = steering;

  dJointID fork = dJointCreateSlider(g_world, nullptr);
  dJointAttach(fork, bike->bodies[BODY_STEERING], bike->bodies[BODY_FORK_LOWER]);
  dJointSetSliderAxis(fork, steer_axis[0], steer_axis[1], steer_axis[2]);
  dJointSetSliderParam(fork, dParamBounce, 0);
  // Position zero is the rest pose, where the fork is fully extended. Compression moves the
  // steering down towards the lower fork, against the axis, so the travel lies on the negative
  // side.
  dJointSetSliderParam(fork, dParamLoStop, -m.fork_travel);
  dJointSetSliderParam(fork, dParamHiStop, EXTENSION_STOP);
  bike->joints[JOINT_FORK] = fork;

  dJointID swingarm = hinge(bike, BODY_SWINGARM, BODY_FRAME, m.swingarm_pivot, nullptr);
  dJointSetHingeParam(swingarm, dParamBounce, 0);
  dJointSetHingeAxis(swingarm, 1, 0, 0);
  // As with the fork, zero is the rest pose and compression counts negative, here as an angle down
  // to -rear_travel.
  dJointSetHingeParam(swingarm, dParamLoStop, -m.rear_travel);
  dJointSetHingeParam(swingarm, dParamHiStop, EXTENSION_STOP);
  bike->joints[JOINT_SWINGARM] = swingarm;

  dJointID rider = dJointCreateHinge2(g_world, nullptr);
  // Stored before the next calls because set_rider_joint_frame fetches the joint from this array.
  bike->joints[JOINT_RIDER] = rider;
  dJointAttach(rider, bike->bodies[BODY_RIDER], bike->bodies[BODY_FRAME]);
  set_rider_joint_frame(bike);
  // Both stops at zero lock the turn about the first axis, which leaves the rider the turn about
  // the second one, the frame's x axis.
  dJointSetHinge2Param(rider, dParamLoStop, 0);
  dJointSetHinge2Param(rider, dParamHiStop, 0);
  // ODE writes the joint forces into these records at each step, so the array must outlive the
  // joints; bike_destroy removes the joints before it frees the bike.
  for (int i = 0; i < JOINT_COUNT; i++) dJointSetFeedback(bike->joints[i], &bike->joint_feedback[i]);
}

// Without GL no texture loads; one counts as present when its file exists,
// so that the fallbacks choose the same names with and without graphics.
static int texture_present(int id, const char* name) {
  if (id) return 1;
  // With a GL context an id of 0 already means that loading failed, so the file is looked for only
  // when there is no context.
  if (orba_gl_context_current() || !name) return 0;
  DataStream* stream = data_open(name, "rb");
  if (!stream) return 0;
  data_close(stream);
  return 1;
}

// A name from outside (demo header, peer) that breaks the rule is none.
static const char* usable_texture_name(const char* name) {
  // Null makes chosen() take the model's own name for that set.
  return data_name_is_safe(name, BIKE_TEXTURE_NAME_BYTES) ? name : nullptr;
}

// Cuts a name that is too long to fit and always ends it with a zero byte; a null name becomes the
// empty string.
static void keep_name(char* to, const char* name) {
  snprintf(to, BIKE_TEXTURE_NAME_BYTES, "%s", name ? name : "");
}

// The chosen texture name of one set, or the model's own when none.
static const char* chosen(const char* name, const char* own) { return name ? name : own; }

static void load_bike_set(Bike* bike, const char* texture) {
  const BikeModel& m = bike->model;
  bike->bike_texture = tex_load(texture);
  bike->frame_model = bike_load_model(m.frame_model_name, texture, 1);
  bike->side_plates_model = bike_load_model(m.side_plates_model_name, texture, 1);
  bike->fork_upper_model = bike_load_model(m.fork_upper_model_name, texture, 1);
  bike->front_plate_model = bike_load_model(m.front_plate_model_name, texture, 1);
  bike->fork_lower_model = bike_load_model(m.fork_lower_model_name, texture, 1);
  bike->swingarm_model = bike_load_model(m.swingarm_model_name, texture, 1);
  keep_name(bike->bike_texture_name, texture);
}

static void load_wheel_set(Bike* bike, const char* texture) {
  const BikeModel& m = bike->model;
  bike->wheel_texture = tex_load(texture);
  bike->front_wheel_model = bike_load_model(m.front_wheel_model_name, texture, 1);
  bike->rear_wheel_model = bike_load_model(m.rear_wheel_model_name, texture, 1);
  keep_name(bike->wheel_texture_name, texture);
}

static void load_rider_set(Bike* bike, const char* texture) {
  const BikeModel& m = bike->model;
  bike->rider_texture = tex_load(texture);
  // Loaded without a warning, like the first-person model below, because drawing copes without
  // them: the plate is skipped and the full rider model stands in for the first-person one.
  bike->rider_plate_model = bike_load_model(m.rider_plate_model_name, texture, 0);
  bike->rider_model = bike_load_model(m.rider_model_name, texture, 1);
  bike->rider_fp_model = bike_load_model(m.rider_fp_model_name, texture, 0);
  keep_name(bike->rider_texture_name, texture);
}

static void load_head_set(Bike* bike, const char* texture) {
  bike->head_texture = tex_load(texture);
  bike->head_model = bike_load_model(bike->model.head_model_name, texture, 1);
  keep_name(bike->head_texture_name, texture);
}

// Loads the four sets under the chosen names and then checks each by itself, so a bad head texture
// does not cost the bike its paint. The model's own set is not checked again, so a model pointer
// may still be null afterwards and drawing has to allow for it.
static void load_graphics(Bike* bike, const char* rider_texture, const char* head_texture,
                          const char* bike_texture, const char* wheel_texture) {
  const BikeModel& m = bike->model;
  const char* bike_name = chosen(bike_texture, m.bike_texture_name);
  const char* wheel_name = chosen(wheel_texture, m.wheel_texture_name);
  const char* rider_name = chosen(rider_texture, m.rider_texture_name);
  const char* head_name = chosen(head_texture, m.head_texture_name);
  load_bike_set(bike, bike_name);
  load_wheel_set(bike, wheel_name);
  load_rider_set(bike, rider_name);
  load_head_set(bike, head_name);
  // A set whose texture or main model is missing is loaded again whole
  // with the model's own texture.
  bool own = strcmp(bike_name, m.bike_texture_name) == 0;
  if (!own && (!texture_present(bike->bike_texture, bike_name) || !bike->frame_model))
    load_bike_set(bike, m.bike_texture_name);
  own = strcmp(wheel_name, m.wheel_texture_name) == 0;
  // One missing wheel model is enough to reload the pair, so front and rear come from the same
  // set.
  if (!own && (!texture_present(bike->wheel_texture, wheel_name) || !bike->front_wheel_model ||
               !bike->rear_wheel_model))
    load_wheel_set(bike, m.wheel_texture_name);
  own = strcmp(rider_name, m.rider_texture_name) == 0;
  if (!own && (!texture_present(bike->rider_texture, rider_name) || !bike->rider_model))
    load_rider_set(bike, m.rider_texture_name);
  own = strcmp(head_name, m.head_texture_name) == 0;
  if (!own && (!texture_present(bike->head_texture, head_name) || !bike->head_model))
    load_head_set(bike, m.head_texture_name);
}

// A "[numberbackground:r,g,b]" style tag of the bike texture's info text.
static void plate_colour(const char* info, const char* tag, uint8_t* colour) {
  // Writes the colour only when three numbers were read, so the caller's default survives a
  // missing or broken tag. The text "0.5,1,-2" gives 127, 255, 0: values are clamped to 0..1 and
  // the fraction is cut off after scaling.
  const char* at = info ? strstr(info, tag) : nullptr;
  float rgb[3];
  if (!at || sscanf(at + strlen(tag), "%f,%f,%f", &rgb[0], &rgb[1], &rgb[2]) != 3) return;
  // A "nan" has no place in 0..1 to clamp to: the tag then changes nothing.
  for (float c : rgb)
    if (std::isnan(c)) return;
  for (int i = 0; i < 3; i++) {
    float c = rgb[i] < 0 ? 0 : rgb[i] > 1 ? 1 : rgb[i];
    colour[i] = (uint8_t)(c * 255);
  }
}

// Needs the bike texture loaded, since its info text may carry the plate's colours. Without that
// the plate is black on white.
static void make_number_plate(Bike* bike, const char* number) {
  snprintf(bike->number, BIKE_NUMBER_BYTES, "%s", number ? number : "");
  uint8_t background[3] = {255, 255, 255}, foreground[3] = {0, 0, 0};
  const char* info = bike->bike_texture ? tex_info(bike->bike_texture) : nullptr;
  plate_colour(info, "[numberbackground:", background);
  plate_colour(info, "[numberforeground:", foreground);
  // The growth of the counter across the call is the plate's share, kept so that bike_destroy can
  // subtract the same amount.
  int before = g_texture_memory;
  bike->number_plate_texture = tex_number_plate(bike->number, 128, 128, background, foreground);
  bike->number_plate_bytes = bike->number_plate_texture ? g_texture_memory - before : 0;
}

static void load_maps(const char* own, const char* in_use, int* normal, int* specular) {
  // The ".foo" ending is a placeholder that with_suffix cuts off again. With own "tex/bike.png"
  // and "skins/bike-red-1.png" in use the base is "tex/bike-red.foo", so the search goes from
  // "skins/bike-red-1_norm.seq" on to "tex/bike-red_norm.seq". Without a variant the model's own
  // name is the base.
  char* base = bike_variant_model_path(own, in_use, ".foo");
  const char* base_name = base ? base : own;
  *normal = bike_load_normal_map(in_use, base_name);
  *specular = bike_load_specular_map(in_use, base_name);
  free(base);
}

// The caller owns the returned bike and gives it up with bike_destroy. The order of the steps
// matters, since most of them read what an earlier one stored in the bike.
Bike* bike_create(const char* model_name, int rider_id, const char* number,
                  const char* rider_texture, const char* head_texture, const char* bike_texture,
                  const char* wheel_texture) {
  const BikeModel* row = bike_model_for_bike(model_name);
  Bike* bike = (Bike*)mem_alloc_or_die(sizeof(Bike));
  memset(bike, 0, sizeof *bike);
  bike->model = *row;
  // Refers to the bike's own copy, not to the row, so a change to this bike's model touches no
  // other bike.
  const BikeModel& m = bike->model;
  bike->frame_shape = shape_instance(m.frame_shape_name);
  bike->fork_upper_shape = shape_instance(m.fork_upper_shape_name);
  bike->fork_lower_shape = shape_instance(m.fork_lower_shape_name);
  bike->swingarm_shape = shape_instance(m.swingarm_shape_name);
  bike->rider_shape = shape_instance(m.rider_shape_name);
  bike->front_wheel_shape = shape_instance(m.front_wheel_shape_name);
  bike->rear_wheel_shape = shape_instance(m.rear_wheel_shape_name);
  load_graphics(bike, usable_texture_name(rider_texture), usable_texture_name(head_texture),
                usable_texture_name(bike_texture), usable_texture_name(wheel_texture));
  make_number_plate(bike, number);
  // Uses the names kept in the bike rather than the arguments, so the maps match the textures in
  // use after the fallbacks.
  load_maps(m.bike_texture_name, bike->bike_texture_name, &bike->bike_normal_map,
            &bike->bike_specular_map);
  load_maps(m.wheel_texture_name, bike->wheel_texture_name, &bike->wheel_normal_map,
            &bike->wheel_specular_map);
  load_maps(m.head_texture_name, bike->head_texture_name, &bike->head_normal_map,
            &bike->head_specular_map);
  load_maps(m.rider_texture_name, bike->rider_texture_name, &bike->rider_normal_map,
            &bike->rider_specular_map);
  bike->engine_inertia = m.engine_inertia;
  make_bodies(bike);
  wheel_contact(&bike->front_wheel, bike->bodies[BODY_FRONT_WHEEL], m.front_wheel_spec);
  wheel_contact(&bike->rear_wheel, bike->bodies[BODY_REAR_WHEEL], m.rear_wheel_spec);
  make_joints(bike);
  grow_array_init(&bike->gate_ticks, sizeof(int));
  grow_array_init(&bike->line_points[0], sizeof(LinePoint));
  grow_array_init(&bike->line_points[1], sizeof(LinePoint));
  grow_array_init(&bike->robot_path, sizeof(LinePoint));
  bike_init_tuning(bike);
  // Summed from the bodies themselves, after their masses have been composed, so it agrees with
  // what ODE simulates.
  bike->total_mass = 0;
  for (dBodyID body : bike->bodies) {
    dMass mass;
    dBodyGetMass(body, &mass);
    bike->total_mass += (float)mass.mass;
  }
  // Comes last because it needs bodies, rider joint and arrays to exist, and it sets the starting
  // values that are not zero.
  bike_reset_pose(bike);
  bike->rider_id = rider_id;
  return bike;
}

// Undoes bike_create for the things the bike holds itself; null is accepted. The joints go first,
// while their bodies and feedback records still exist.
void bike_destroy(Bike* bike) {
  if (!bike) return;
  for (dJointID joint : bike->joints) dJointDestroy(joint);
  for (dBodyID body : bike->bodies) dBodyDestroy(body);
  grow_array_free(&bike->gate_ticks);
  grow_array_free(&bike->line_points[0]);
  grow_array_free(&bike->line_points[1]);
  grow_array_free(&bike->robot_path);
  if (bike->number_plate_texture) {
    GLuint id = (GLuint)bike->number_plate_texture;
    glDeleteTextures(1, &id);
    g_texture_memory -= bike->number_plate_bytes;
  }
  Shape* shapes[] = {bike->frame_shape,  bike->fork_upper_shape,  bike->fork_lower_shape,
                     bike->swingarm_shape, bike->rider_shape, bike->front_wheel_shape,
                     bike->rear_wheel_shape};
  for (Shape* shape : shapes) free(shape);
  free(bike);
}

// Returns a bike to its starting state without allocating. The arrays keep their storage and
// merely have their counts set to 0. The bodies are placed first, then the rider is joined, and
// prev_pos is taken last, when no body moves any more.
void bike_reset_pose(Bike* bike) {
  for (int index : PLACEMENT_ORDER) place_at_rest(bike, index);
  bike->gates_passed = 0;
  bike->gear = 0;
  bike->last_shift = 0;
  bike->gate_ticks.count = 0;
  bike->line_points[0].count = bike->line_points[1].count = 0;
  bike->robot_path.count = 0;
  memset(&bike->robot, 0, sizeof bike->robot);
  // Must follow the memset above, which would wipe this idle value out.
  bike->robot.lean_limit_tick = ROBOT_LEAN_LIMIT_IDLE;
  memset(&bike->controls, 0, sizeof bike->controls);
  bike->crank_angle = 0;
  bike->engine_speed = 0;
  bike->contact_timer = 0;
  bike->line_flags = 0;
  bike->finished = 0;
  bike->attempt_spoiled = 0;
  bike->crash_timer = 0;
  memset(bike->rider_vel_history, 0, sizeof bike->rider_vel_history);
  bike->last_bike_contact_tick = -1;
  bike->landing_damping = 1;

  bike_rider_attach(bike);

  for (int i = 0; i < BODY_COUNT; i++) {
    const dReal* p = dBodyGetPosition(bike->bodies[i]);
    for (int k = 0; k < 3; k++) bike->prev_pos[i][k] = (float)p[k];
  }
  memset(bike->joint_feedback, 0, sizeof bike->joint_feedback);
  memset(bike->erosion, 0, sizeof bike->erosion);
  bike->erosion_read = bike->erosion_write = 0;
}

// Puts the rider back on the frame wherever the frame now stands. Position and rotation are set,
// but his velocities stay as they were.
void bike_rider_attach(Bike* bike) {
  // The rider back on the frame first, then joined to it: the joint takes
  // its anchor and axes from the bodies' poses.
  dBodyID frame = bike->bodies[BODY_FRAME], rider = bike->bodies[BODY_RIDER];
  const BikeModel& m = bike->model;
  dVector3 seat;
  // The difference of the two rest positions is the seat in the frame's own axes, because the
  // frame is unturned at rest. ODE then carries it through the frame's present pose.
  dBodyGetRelPointPos(frame, m.rider_pos[0] - m.frame_pos[0], m.rider_pos[1] - m.frame_pos[1],
                      m.rider_pos[2] - m.frame_pos[2], seat);
  dBodySetPosition(rider, seat[0], seat[1], seat[2]);
  dBodySetRotation(rider, dBodyGetRotation(frame));
  // Works on a detached joint and on an attached one, since dJointAttach drops an earlier
  // attachment first.
  dJointAttach(bike->joints[JOINT_RIDER], rider, frame);
  set_rider_joint_frame(bike);
  // A detached joint keeps its last feedback.
  memset(&bike->joint_feedback[JOINT_RIDER], 0, sizeof bike->joint_feedback[JOINT_RIDER]);
}

// Every body moves by the same offset, so their relative poses, and with them the joint positions,
// stay as they are.
void bike_translate(Bike* bike, float dx, float dy, float dz) {
  for (dBodyID body : bike->bodies) {
    const dReal* p = dBodyGetPosition(body);
    dBodySetPosition(body, p[0] + dx, p[1] + dy, p[2] + dz);
  }
}

// Every body takes the rotation R; positions follow the frame's turn from
// its present rotation to R about the origin, which for a bike at rest is
// p -> R p. A second turn thus replaces the first and keeps the joints whole.
void bike_rotate(Bike* bike, float axis_x, float axis_y, float axis_z, float angle) {
  dMatrix3 r;
  dRFromAxisAndAngle(r, axis_x, axis_y, axis_z, angle);
  // This points at the frame body's live rotation, which the loop below overwrites, so turn has to
  // be complete before the first body is changed. If the frame already has the rotation R, turn is
  // the identity and the positions stay put.
  const dReal* f = dBodyGetRotation(bike->bodies[BODY_FRAME]);
  double turn[3][3];  // R times the frame's rotation transposed
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      turn[i][j] = r[i * 4] * f[j * 4] + r[i * 4 + 1] * f[j * 4 + 1] + r[i * 4 + 2] * f[j * 4 + 2];
  for (dBodyID body : bike->bodies) {
    const dReal* p = dBodyGetPosition(body);
    double q[3];
    for (int i = 0; i < 3; i++) q[i] = turn[i][0] * p[0] + turn[i][1] * p[1] + turn[i][2] * p[2];
    dBodySetPosition(body, q[0], q[1], q[2]);
    // Each body gets R itself, so a turned steering or a spun wheel loses its own angle.
    dBodySetRotation(body, r);
  }
}

// ODE leaves disabled bodies out of its steps but wakes one that is jointed to an enabled body, so
// the whole bike has to be switched together.
void bike_disable_bodies(Bike* bike) {
  for (dBodyID body : bike->bodies) dBodyDisable(body);
}

void bike_enable_bodies(Bike* bike) {
  for (dBodyID body : bike->bodies) dBodyEnable(body);
}

// Writes 7 floats per body and 2 more, 51 for seven bodies, and out must have room for them. A
// body gives its position and then its quaternion in ODE's order, w first. The last two are the
// throttle and the engine speed turned from radians per second into turns per minute: 100 becomes
// about 955.
void bike_pose_snapshot(const Bike* bike, float* out) {
  for (dBodyID body : bike->bodies) {
    const dReal* p = dBodyGetPosition(body);
    const dReal* q = dBodyGetQuaternion(body);
    for (int k = 0; k < 3; k++) *out++ = (float)p[k];
    for (int k = 0; k < 4; k++) *out++ = (float)q[k];
  }
  *out++ = bike->controls.throttle;
  *out = bike->engine_speed * 60 / (2 * (float)M_PI);
}
