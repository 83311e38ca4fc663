// The drive controller: a robot's follow path turned into the bike's
// controls for one step. A target speed from the path, a point to steer
// for, the lean that the ground's slope and grip allow, slowing behind a
// rider ahead, getting ready for jumps, and a steering command that rolls
// the bike to the wanted lean; the throttle toward the target speed keeps
// the bike level in the air.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "bike/bike.h"
#include "bike/bike_step.h"
#include "bike/body_vec.h"
#include "bike/rider.h"
#include "bike/wheel_contact.h"
#include "race/autopilot/autopilot.h"
#include "race/autopilot/lines.h"
#include "race/race.h"
#include "world/terrain.h"

namespace {

constexpr float PI = (float)M_PI;
constexpr float STUCK_SECONDS = 3;
constexpr float NO_JUMP = 1000000;
constexpr int JUMP_LOOKAHEAD = 20;
constexpr float JUMP_POINT_SECONDS = 0.25f;
constexpr float LEAN_GAIN = 4;
constexpr float FLAT_TURN_RADIUS = 1e6f;  // tan(lean) below 1e-6
constexpr float MAX_GRIP_ANGLE = 1.1780972f;  // 3 pi / 8
constexpr float SHAPING_STEP = 1.0f / 32;
constexpr float LEAN_LIMIT_SECONDS = 0.125f;
constexpr float FAR_CANDIDATE = 1000000;  // squared ft
constexpr float BOX_MARGIN = 0.5f;  // ft
constexpr int NEAR_WORDS = (RIDER_SLOTS + 63) / 64;
// A bike this slow with its rear wheel off the ground is perched on a lip,
// not flying: with the throttle shut as in the air it would stand there.
constexpr float AT_REST = 2;  // ft/s

Vec3 v3(const float v[3]) { return {v[0], v[1], v[2]}; }
Vec3 point_of(const LinePoint& p) { return {p.x, p.y, p.z}; }

const LinePoint* path_points(const Bike* bike) {
  return (const LinePoint*)bike->robot_path.items;
}

int clamp_index(int i, int count) { return i < 0 ? 0 : i >= count ? count - 1 : i; }

// The path at fractional index o, between floor(o) and the next point.
Vec3 path_at(const Bike* bike, float o) {
  const LinePoint* path = path_points(bike);
  const int count = bike->robot_path.count;
  int i = (int)std::floor(o);
  float t = o - (float)i;
  Vec3 a = point_of(path[clamp_index(i, count)]), b = point_of(path[clamp_index(i + 1, count)]);
  return a + (b - a) * t;
}

float frame_speed(const Bike* bike) { return length(body_velocity(bike->bodies[BODY_FRAME])); }

// The rates of the frame about its own x (pitch) and z (roll) axes.
Vec3 frame_rates(const Bike* bike) {
  dBodyID frame = bike->bodies[BODY_FRAME];
  return body_vector_from_world(frame, body_angular_velocity(frame));
}

float vertical_force(const WheelContact& w) {
  return w.contact.depth > 0 ? (float)w.contact.feedback.f1[1] : 0.0f;
}

AutopilotBasis velocity_basis(Vec3 v, float speed) {
  AutopilotBasis b = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  if (speed == 0) return b;
  Vec3 e2 = v * (-1 / speed);
  // To the right of the way the bike moves, as the frame's own x axis is
  // to the right of its heading (e1 x e2): a bike leaning left (positive)
  // then rides a circle whose radius along e0 is negative, as the radius
  // and lean rules take it.
  float h = std::sqrt(e2.x * e2.x + e2.z * e2.z);
  Vec3 e0 = h > 0 ? Vec3{e2.z / h, 0, -e2.x / h} : Vec3{1, 0, 0};
  vec3_store(b.e0, e0);
  vec3_store(b.e2, e2);
  return b;
}

// The footprint box of a bike: 2 ft to each side, from 4 ft behind to
// 4 + v ft ahead, on the ground plane.
struct Footprint {
  LinePoint corners[4];
  float centre[3];
  float forward[3];
  float reach;  // farthest corner from the centre
  // A circle about the box's middle that holds it: its half diagonal, and
  // a margin that keeps the edge test's rounding out of the question.
  float middle[2], radius;
};

Footprint footprint_at(Vec3 p, const AutopilotBasis& basis, float v) {
  Footprint f;
  f.centre[0] = p.x, f.centre[1] = 0, f.centre[2] = p.z;
  float c[4][3];
  autopilot_box_corners(c, f.centre, basis, -2, -4 - v, 2, 4);
  for (int k = 0; k < 4; k++) f.corners[k] = {c[k][0], c[k][1], c[k][2], 0, 0};
  for (int k = 0; k < 3; k++) f.forward[k] = -basis.e2[k];
  f.reach = std::sqrt(4 + (4 + v) * (4 + v));
  f.middle[0] = (c[0][0] + c[2][0]) / 2;
  f.middle[1] = (c[0][2] + c[2][2]) / 2;
  f.radius = std::sqrt(4 + (4 + v / 2) * (4 + v / 2)) + BOX_MARGIN;
  return f;
}

Footprint footprint(const Bike* bike, const AutopilotBasis& basis, float v) {
  return footprint_at(body_position(bike->bodies[BODY_FRAME]), basis, v);
}

// Every bike's footprint for the rider-ahead passes: the circles packed
// for the cheap test that every pair meets, the boxes for the few pairs
// that come near. One tick's robots all meet the other bikes where the
// world step left them, so the tick makes these once for all passes.
struct Footprints {
  const Bike* bike[RIDER_SLOTS];  // null: an empty slot
  float middle_x[RIDER_SLOTS], middle_z[RIDER_SLOTS], radius[RIDER_SLOTS];
  Footprint box[RIDER_SLOTS];
  AutopilotBasis basis[RIDER_SLOTS];
  float speed[RIDER_SLOTS];
};
Footprints g_tick_footprints, g_call_footprints;
bool g_tick_footprints_open = false;  // within one tick's robot steps
bool g_tick_footprints_made = false;  // by the tick's first pass

void footprints_make(Footprints* f) {
  for (int slot = 0; slot < RIDER_SLOTS; slot++) {
    const Bike* bike = g_bikes[slot];
    f->bike[slot] = bike;
    if (!bike) {
      // Out of every pass's reach.
      f->middle_x[slot] = f->middle_z[slot] = INFINITY;
      continue;
    }
    dBodyID frame = bike->bodies[BODY_FRAME];
    const Vec3 velocity = body_velocity(frame);
    f->speed[slot] = length(velocity);
    f->basis[slot] = velocity_basis(velocity, f->speed[slot]);
    Footprint& box = f->box[slot];
    box = footprint_at(body_position(frame), f->basis[slot], f->speed[slot]);
    f->middle_x[slot] = box.middle[0];
    f->middle_z[slot] = box.middle[1];
    f->radius[slot] = box.radius;
  }
}

bool edges_cross(const LinePoint* a0, const LinePoint* a1, const LinePoint* b0,
                 const LinePoint* b1) {
  return lines_opposite_sides(a0, a1, b0, b1) && lines_opposite_sides(b0, b1, a0, a1);
}

// Only edge k of one box against edge k of the other.
bool boxes_touch(const Footprint& a, const Footprint& b) {
  for (int k = 0; k < 4; k++) {
    int j = (k + 1) & 3;
    if (edges_cross(&a.corners[k], &a.corners[j], &b.corners[k], &b.corners[j])) return true;
  }
  return false;
}

float ahead_along(const float from[3], const float to[3], const float forward[3]) {
  return (to[0] - from[0]) * forward[0] + (to[1] - from[1]) * forward[1] +
         (to[2] - from[2]) * forward[2];
}

// Step 3: the first airborne pair of path points among the 20 from n, and
// the time to reach it. The search ends where the pair's second point
// would lie past the path's end.
int jump_ahead(const Bike* bike, int n, float v, float* time) {
  const LinePoint* path = path_points(bike);
  const int count = bike->robot_path.count;
  const int last = (n + JUMP_LOOKAHEAD < count ? n + JUMP_LOOKAHEAD : count) - 1;
  *time = NO_JUMP;
  for (int j = n; j <= last && j + 1 < count; j++)
    if (path[j].speed < 0 && path[j + 1].speed < 0) {
      if (v >= 1e-6f) {
        Vec3 d = point_of(path[clamp_index(n, count)]) - body_position(bike->bodies[BODY_FRAME]);
        *time = length(d) / v + (float)(j - n) * JUMP_POINT_SECONDS;
      }
      return j;
    }
  return -1;
}

// Step 6's straight run: how many of the seven path points after n lie
// ahead in a narrow wedge, counted up to the first that does not or to
// the path's end.
int straight_run(const Bike* bike, int n, const AutopilotBasis& basis) {
  const LinePoint* path = path_points(bike);
  const int count = bike->robot_path.count;
  const int last = n + 7 < count ? n + 7 : count;
  Vec3 p = body_position(bike->bodies[BODY_FRAME]);
  int i = n + 1;
  for (; i <= last && i < count; i++) {
    Vec3 d = point_of(path[i]) - p;
    d.y = 0;
    float back = dot(d, v3(basis.e2)), side = std::fabs(dot(d, v3(basis.e0)));
    if (back >= 0 || side > -back / 8) break;
  }
  return i - n - 1;
}

// The ground's normal and the grip angle of its tile at a point.
void ground_at(Vec3 at, float normal[3], float* grip) {
  const Terrain* t = g_terrain;
  terrain_normal(t, at.x, at.z, normal);
  *grip = std::fmin(std::atan(wheel_tile_under(t, at)->friction[0].coefficient), MAX_GRIP_ANGLE);
}

// The same for a path point, from the robot's memo when it holds the
// point. A ground changed since the load (the editor, erosion) is read
// afresh every time.
void path_ground(Bike* bike, const LinePoint& at, float normal[3], float* grip) {
  RobotState& robot = bike->robot;
  const bool memo = !g_terrain->modified;
  for (int i = 0; memo && i < robot.ground_memo_count; i++) {
    const RobotState::GroundMemo& m = robot.ground_memo[i];
    if (m.x == at.x && m.z == at.z) {
      memcpy(normal, m.normal, sizeof m.normal);
      *grip = m.grip;
      return;
    }
  }
  ground_at(point_of(at), normal, grip);
  if (!memo) return;
  const int size = (int)(sizeof robot.ground_memo / sizeof robot.ground_memo[0]);
  RobotState::GroundMemo& m = robot.ground_memo[robot.ground_memo_next];
  robot.ground_memo_next = (robot.ground_memo_next + 1) % size;
  if (robot.ground_memo_count < size) robot.ground_memo_count++;
  m.x = at.x, m.z = at.z, m.grip = *grip;
  memcpy(m.normal, normal, sizeof m.normal);
}

// Step 8: the wanted lean kept within the grip of the ground (normal n,
// grip angle phi) at a point, about the ground's slope there.
float grip_clamp(const Bike* bike, const float n[3], float phi, float lean, float wanted) {
  Vec3 local = body_vector_from_world(bike->bodies[BODY_FRAME], v3(n));
  float slope = lean - std::atan2(local.x, local.y);
  return clampf(wanted, slope - phi, slope + phi);
}

// Step 12: the steering aim that rolls the bike at the wanted rate.
float roll_aim(float wz, float want) {
  float d = wz - want;
  if (d > 0.125f) return 4 * (d - 0.125f);
  if (d < -0.125f) return 4 * (d + 0.125f);
  return 0;
}

}  // namespace

AutopilotBasis autopilot_velocity_basis(const Bike* bike) {
  Vec3 v = body_velocity(bike->bodies[BODY_FRAME]);
  return velocity_basis(v, length(v));
}

void autopilot_box_corners(float out[4][3], const float centre[3], const AutopilotBasis& basis,
                           float s0, float t0, float s1, float t1) {
  const float st[4][2] = {{s0, t0}, {s0, t1}, {s1, t1}, {s1, t0}};
  for (int k = 0; k < 4; k++)
    for (int i = 0; i < 3; i++)
      out[k][i] = centre[i] + basis.e0[i] * st[k][0] + basis.e2[i] * st[k][1];
}

float autopilot_steer_radius(const Bike* bike, const float target[3], float w,
                             const AutopilotBasis& basis) {
  Vec3 d = v3(target) - body_position(bike->bodies[BODY_FRAME]);
  float x = dot(d, v3(basis.e0)), z = -dot(d, v3(basis.e2));
  if (z <= 0) return x >= 0 ? 10.0f : -10.0f;
  float ox = x - w, len = std::sqrt(ox * ox + z * z);
  float r = std::fabs(w);
  float ex = w + r * ox / len, ez = r * z / len;
  float px = 3 * x - 2 * ex, pz = 3 * z - 2 * ez;
  if (std::fabs(px) < 1e-6f) px = px < 0 ? -1e-6f : 1e-6f;
  return (px * px + pz * pz) / (2 * px);
}

float autopilot_choose_speed(Bike* bike, float w, const AutopilotBasis& basis, float v,
                             float target, const Bike* other) {
  float t = std::fmin((float)(g_tick - g_start_tick) * TICK_SECONDS, 100.0f);
  float q = clampf((t - 3) * 0.5f, 0, 1) * clampf((120 - t) / 100, 0, 1);
  Vec3 p = body_position(bike->bodies[BODY_FRAME]);
  Vec3 po = body_position(other->bodies[BODY_FRAME]);
  float gap_room = 8 * q + 12;
  float distance = length(po - p);
  Vec3 o = po - (p + v3(basis.e0) * w);
  Vec3 vo = body_velocity(other->bodies[BODY_FRAME]);
  float oo = dot(o, o);
  // Its motion across the line from the turn centre: how fast it gets out
  // of the robot's way along the robot's own circle.
  Vec3 u = oo > 0 ? vo - o * (dot(vo, o) / oo) : vo;
  float c = -dot(u, v3(basis.e2)) > 0 ? length(u) : 0;
  if (distance >= gap_room) {
    if (c < target) {
      float e = (v - c) / 5;
      float gap = v * e - 2.5f * e * e - (c * e + distance);
      if (gap > -gap_room) {
        float f = clampf((gap + gap_room) / 3, 0, 1);
        target += (c - target) * f;
        // A disturbed run does not count for the line statistics.
        for (int& id : bike->robot.line_ids) id = 0;
      }
    }
    return target;
  }
  return std::fmin(target, c * (1 - 0.25f * q));
}

void autopilot_footprints_begin() {
  g_tick_footprints_open = true;
  g_tick_footprints_made = false;
}

void autopilot_footprints_end() { g_tick_footprints_open = g_tick_footprints_made = false; }

namespace {

// Whether the other bike at squared distance d2 is a nearer rider ahead
// than the best so far: the cheap conditions before the boxes.
bool nearer_ahead(const Footprint& mine, const Footprint& theirs, float d2, float best) {
  if (!(d2 < best)) return false;
  float a_r = ahead_along(mine.centre, theirs.centre, mine.forward);
  float a_o = ahead_along(theirs.centre, mine.centre, theirs.forward);
  return a_r > a_o && boxes_touch(mine, theirs);
}

}  // namespace

int autopilot_rider_ahead(const Bike* bike, const AutopilotBasis& basis, float v, int early_out) {
  int found = -1;
  float best = FAR_CANDIDATE;
  if (!early_out) {
    const Footprint mine = footprint(bike, basis, v);
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
      const Bike* other = g_bikes[slot];
      if (!other || other == bike) continue;
      const Footprint theirs = footprint(other, autopilot_velocity_basis(other), frame_speed(other));
      float dx = theirs.centre[0] - mine.centre[0], dz = theirs.centre[2] - mine.centre[2];
      float d2 = dx * dx + dz * dz;
      if (nearer_ahead(mine, theirs, d2, best)) best = d2, found = slot;
    }
    return found;
  }
  Footprints* f = g_tick_footprints_open ? &g_tick_footprints : &g_call_footprints;
  if (!g_tick_footprints_made) {
    footprints_make(f);
    g_tick_footprints_made = g_tick_footprints_open;
  }
  // The robot's own box is the one made for its slot when it was made
  // from the same motion.
  int own = bike->rider_id - 1;
  if (own < 0 || own >= RIDER_SLOTS || f->bike[own] != bike)
    for (own = 0; own < RIDER_SLOTS && f->bike[own] != bike;) own++;
  const bool same = own < RIDER_SLOTS && f->speed[own] == v &&
                    memcmp(&f->basis[own], &basis, sizeof basis) == 0;
  const Footprint mine = same ? f->box[own] : footprint(bike, basis, v);
  // Boxes lie within their circles: pairs whose circles lie apart cannot
  // touch. Tested without branches over all slots, then the few near ones
  // taken from a bit set in slot order.
  int near[RIDER_SLOTS];
  for (int slot = 0; slot < RIDER_SLOTS; slot++) {
    float mx = f->middle_x[slot] - mine.middle[0], mz = f->middle_z[slot] - mine.middle[1];
    float apart = mine.radius + f->radius[slot];
    near[slot] = mx * mx + mz * mz <= apart * apart;
  }
  uint64_t bits[NEAR_WORDS] = {};
  for (int slot = 0; slot < RIDER_SLOTS; slot++)
    bits[slot >> 6] |= (uint64_t)near[slot] << (slot & 63);
  if (own < RIDER_SLOTS) bits[own >> 6] &= ~(uint64_t{1} << (own & 63));
  for (int word = 0; word < NEAR_WORDS; word++)
    for (uint64_t m = bits[word]; m; m &= m - 1) {
      const int slot = word * 64 + __builtin_ctzll(m);
      const Footprint& theirs = f->box[slot];
      float dx = theirs.centre[0] - mine.centre[0], dz = theirs.centre[2] - mine.centre[2];
      float d2 = dx * dx + dz * dz;
      if (nearer_ahead(mine, theirs, d2, best)) best = d2, found = slot;
    }
  return found;
}

void autopilot_throttle(Bike* bike, float v, float target) {
  const bool crashed = bike->crash_timer > 0;
  if (bike->rear_wheel.contact.depth <= 0 && v >= AT_REST) {
    bike_set_front_brake(bike, 0);
    bike_set_rear_brake(bike, 0);
    bike_set_clutch(bike, 1);
    float wx = frame_rates(bike).x;
    float front = body_position(bike->bodies[BODY_FRONT_WHEEL]).y;
    float rear = body_position(bike->bodies[BODY_REAR_WHEEL]).y;
    if ((rear <= front || wx >= 0) && wx >= -PI / 4) {
      bike_set_throttle(bike, 0);
      if (front > rear + 1 && wx >= -PI / 8) {
        bike_set_clutch(bike, 0);
        bike_set_rear_brake(bike, 1);
      } else {
        bike_set_clutch(bike, 0.125f);
      }
    } else {
      bike_set_throttle(bike, crashed ? 0 : 1);
      bike_set_clutch(bike, 0.125f);
    }
    return;
  }
  float e = v - (target - 1);
  float throttle = e < 0 ? 1 : e < 1 ? 1 - e : 0;
  float brake = e >= 1 ? clampf(e - 1, 0, 1) : 0;
  bike_set_throttle(bike, crashed ? 0 : throttle);
  bike_set_front_brake(bike, brake);
  bike_set_rear_brake(bike, brake);
  if (bike->gear != 0) {
    bike_set_clutch(bike, 1);
  } else {
    float rpm = bike->engine_speed * 60 / (2 * PI);
    bike_set_clutch(bike, clampf((rpm - (bike->model.shift_down_rpm - 1000)) / 1000, 0, 1));
  }
}

void autopilot_drive(Bike* bike) {
  RobotState& robot = bike->robot;
  if ((float)(g_tick - robot.progress_tick) * TICK_SECONDS > STUCK_SECONDS) {
    robot.recovery_count = 3;
    return;
  }
  dBodyID frame = bike->bodies[BODY_FRAME];
  const LinePoint* path = path_points(bike);
  const int count = bike->robot_path.count;
  bike_set_sit_dab(bike, 0);
  const float v = frame_speed(bike);
  const float lean = bike_lean_angle(frame);
  const float progress = autopilot_path_progress(bike);
  const int n = (int)progress;
  const float s_n = std::fabs(path[clamp_index(n, count)].speed);
  const float s_next = std::fabs(path[clamp_index(n + 1, count)].speed);
  float target = s_n + (progress - (float)n) * (s_next - s_n);
  // Step 3: a jump ahead.
  float t_jump;
  const int jump = jump_ahead(bike, n, v, &t_jump);
  // Step 4: the load on the wheels and the circle the bike rides now.
  const float g_f = (vertical_force(bike->front_wheel) + vertical_force(bike->rear_wheel)) /
                    (GRAVITY * bike->total_mass);
  const float k = std::fmax(g_f - 1, 1.0f);
  const float tan_lean = std::tan(lean);
  const float r0 = std::fabs(tan_lean) < 1e-6f ? (lean > 0 ? -FLAT_TURN_RADIUS : FLAT_TURN_RADIUS)
                                               : -v * v / (GRAVITY * k * tan_lean);
  float gain = LEAN_GAIN, rate_limit = PI / k;
  const AutopilotBasis basis = autopilot_velocity_basis(bike);
  // Step 5: a rider ahead.
  const int ahead = autopilot_rider_ahead(bike, basis, v, 1);
  if (ahead >= 0) target = autopilot_choose_speed(bike, r0, basis, v, target, g_bikes[ahead]);
  // Step 6: the point to steer for.
  Vec3 aim;
  if (bike->gates_passed == 0) {
    aim = path_at(bike, progress + 4);
  } else {
    const int n_s = straight_run(bike, n, basis);
    const float c = clampf((20.0f - (float)n_s) / 17, 0, 1);
    gain *= c;
    rate_limit *= c;
    if (t_jump < 2) {
      const float z = clampf((2 - t_jump) * 2, 0, 1);
      Vec3 p3 = point_of(path[clamp_index(n + 3, count)]);
      Vec3 along = point_of(path[clamp_index(jump + 3, count)]) - point_of(path[jump]);
      aim = p3 + (body_position(frame) + along - p3) * z;
    } else {
      aim = path_at(bike, progress + (n_s <= 4 || std::fabs(lean) >= PI / 8 ? 2 : 3));
    }
  }
  // Step 7: the lean for the circle through the aim point.
  float aim_xyz[3];
  vec3_store(aim_xyz, aim);
  const float r = autopilot_steer_radius(bike, aim_xyz, r0, basis);
  float wanted = std::atan2(-v * v / r, GRAVITY * k);
  // Step 8: what the ground ahead and under the front wheel allows.
  const float unclamped = wanted;
  float normal[3], grip;
  for (int i = 4; i >= 0; i--) {
    path_ground(bike, path[clamp_index(n + i, count)], normal, &grip);
    wanted = grip_clamp(bike, normal, grip, lean, wanted);
  }
  dBodyID front = bike->bodies[BODY_FRONT_WHEEL];
  ground_at(body_position(front) + body_velocity(front) * 0.25f, normal, &grip);
  wanted = grip_clamp(bike, normal, grip, lean, wanted);
  if (wanted != unclamped) {
    target = std::fmin(target, std::sqrt(std::tan(std::fabs(wanted)) * k * std::fabs(r) * GRAVITY));
    robot.lean_limit_tick = g_tick;
  }
  // Step 9: less throttle while the front wheel slides.
  const float front_slip = length(vec3_load(bike->front_wheel.contact.velocity));
  float f_t = 1;
  if (bike->front_wheel.contact.depth >= 0) f_t = clampf((16 - front_slip) / 16, 0, 1);
  // Step 10: slow, upright.
  if (v < 7.5f) {
    wanted = 0;
    f_t = 1;
  } else if (v < 10) {
    const float w = (v - 7.5f) * 0.4f;
    wanted *= w;
    f_t = 1 - w * (1 - f_t);
  }
  // Step 11: getting ready for a jump.
  if (t_jump < 3) {
    const float w = clampf((3 - t_jump) * 0.5f, 0, 1);
    f_t += w * (1 - f_t);
    target += w * (std::fmax(s_n + 2, v) - target);
    const float most = PI / 2 - 1.3744469f * w;
    wanted = clampf(wanted, -most, most);
    rate_limit += clampf((3 - t_jump) / 3, 0, 1) * (PI / 8 - rate_limit);
  }
  robot.target_speed = target;
  robot.wanted_lean = wanted;
  // Step 12: the roll rate toward the wanted lean, faster back to upright.
  float want_rate = (wanted - lean) * gain;
  if ((lean >= 0 && want_rate < 0) || (lean < 0 && want_rate >= 0)) rate_limit *= 2;
  want_rate = clampf(want_rate, -rate_limit, rate_limit);
  const float aim_steer = roll_aim(frame_rates(bike).z, want_rate);
  // Step 13: the bars follow the front wheel's way while it slides.
  float h = bike_steer_servo(bike, bike_front_slip_angle(bike));
  if (bike->front_wheel.contact.depth > 0) h += (aim_steer - h) * clampf((4 - front_slip) / 4, 0, 1);
  bike_set_steer(bike, clampf(h, -1, 1));
  // Steps 14 and 15: the throttle, shaped.
  autopilot_throttle(bike, v, target);
  float x = f_t * bike->controls.throttle;
  const float memory = robot.throttle_memory;
  if ((float)(g_tick - robot.lean_limit_tick) * TICK_SECONDS < LEAN_LIMIT_SECONDS) {
    x = std::fmin(x, memory + SHAPING_STEP);
    if (x < 0) x = 0;
  } else {
    x = std::fmax(std::fmin(x, 1.0f), memory - SHAPING_STEP);
  }
  robot.throttle_memory = x;
  bike_set_throttle(bike, bike->crash_timer > 0 ? 0 : clampf(x, 0, 1));
}
