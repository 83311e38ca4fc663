/*
 * Turns the ground contacts of a bike's wheels into particles, once per tick. roost_emit draws a
 * cap for the tick and passes the front wheel, then the rear, to roost_emit_wheel. That finds the
 * emitters of the tile under the contact, draws a count for each, and hands it to splash or roost,
 * which work out positions and velocities for spawn. All randomness comes from mt_next, so adding,
 * dropping or reordering a draw changes everything drawn after it.
 */
#include "world/riders/roost.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/util/constants.h"
#include "base/util/random.h"
#include "bike/bike.h"
#include "bike/wheel_contact.h"
#include "race/race.h"
#include "world/particles.h"
#include "world/terrain.h"

int g_roost_frequency = 1000;

namespace {

constexpr float FRONT_SPREAD = 0.3926991f;  // pi/8
constexpr float REAR_SPREAD = 6.2831855f;   // 2 pi
constexpr float SKID_ANGLE = 0.049087387f;  // pi/64
constexpr float SQRT_HALF = 0.70710678f;

// Both ends are included: the masked maximum gives exactly 1, so code using these must cope with 1
// as well as 0.
float u24() { return static_cast<float>(mt_next() & 0xFFFFFF) / 16777215.0f; }
float u31() { return static_cast<float>(mt_next() & 0x7FFFFFFF) * 4.656612873e-10f; }

struct Vec {
  float x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec vec(const float* v) { return {v[0], v[1], v[2]}; }
Vec vec(const dReal* v) {
  return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

// Three draws, x then y then z.
Vec jitter(float randomize) {
  // Each offset lies within half of randomize to either side of zero.
  float x = randomize * (u24() - 0.5f);
  float y = randomize * (u24() - 0.5f);
  float z = randomize * (u24() - 0.5f);
  return {x, y, z};
}

// The result of particle_spawn is ignored: with the pool exhausted the particle is dropped, after
// its random numbers were drawn.
void spawn(Vec position, Vec velocity, const RoostType* type) {
  const float p[3] = {position.x, position.y, position.z};
  const float v[3] = {velocity.x, velocity.y, velocity.z};
  particle_spawn(p, v, type);
}

// Particles of this emitter this tick: the count's fraction is a chance
// (its draw is always made), and the cap bounds the whole.
int emitter_count(const RoostType& e, int cap) {
  // A count of 2.3 gives two particles and a 30% chance of a third; a whole count never gets the
  // extra one.
  float whole = std::floor(e.count);
  bool extra = u31() < e.count - whole;
  if (!std::isfinite(e.count) || e.count < 0.0f) return 0;
  float n = whole + (extra ? 1.0f : 0.0f);
  // The comparison is made in float, so a huge count becomes the cap before it could overflow the
  // int.
  return n >= static_cast<float>(cap) ? cap : static_cast<int>(n);
}

// A tile spans two height spacings, hence the 0.5: with spacing 1, x = 5 gives 2.5 and so column
// 2. Points off the field take the nearest border tile. Clamping lets NaN through, so it is caught
// before the cast to int.
const RoostType* tile_emitters(const float* point) {
  const Terrain* t = g_terrain;
  int side = 1 << t->size_log2;
  float scale = 0.5f / t->spacing;
  float fi = std::clamp(point[0] * scale, 0.0f, static_cast<float>(side - 1));
  float fj = std::clamp(point[2] * scale, 0.0f, static_cast<float>(side - 1));
  if (!(fi == fi) || !(fj == fj)) return nullptr;  // a contact at NaN
  int tile = t->tile_map[static_cast<int>(fj) * side + static_cast<int>(fi)];
  return t->tiles[tile].roost;
}

// Water thrown to both sides of the wheel's sliding direction, alternating.
void splash(const RoostType& e, int n, const ContactRecord& c, Vec v) {
  Vec normal = vec(c.normal);
  Vec tangential = v - normal * dot(v, normal);
  float speed = std::sqrt(dot(tangential, tangential));
  Vec t;
  // The cross product with the x axis vanishes when the normal lies along x, so that case uses the
  // z axis.
  if (speed > 0.0f) {
    t = tangential * (1.0f / speed);
  } else {
    // Straight into the ground: any direction along it will do.
    t = std::fabs(normal.y) + std::fabs(normal.z) > 0.0f ? cross(normal, {1, 0, 0})
                                                         : cross(normal, {0, 0, 1});
    t = t * (1.0f / std::sqrt(dot(t, t)));
  }
  // Normal and side are perpendicular, so scaling by the square root of one half throws water at
  // 45 degrees with the sliding speed.
  float l = speed * SQRT_HALF;
  Vec side = cross(normal, t);
  Vec d0 = (normal + side) * l, d1 = (normal - side) * l;
  Vec point = vec(c.point);
  for (int k = 0; k < n; k++) {
    // The tick flips which side goes first, so an emitter giving one particle per tick still
    // serves both sides. On tick 7, k = 0 takes d1 and k = 1 takes d0.
    Vec d = ((k ^ g_tick) & 1) == 0 ? d0 : d1;
    // Starting points are spread along one tick of travel, so they do not clump: with n = 4 they
    // lie 0, 1/4, 1/2 and 3/4 of a tick ahead.
    Vec position = point + d * (TICK_SECONDS * k / n);
    Vec velocity = d + jitter(e.randomize);
    velocity = velocity * (e.vscale * u31());
    spawn(position, velocity, &e);
  }
}

// Dirt leaving the tyre over an angle behind the contact: narrow when the
// wheel skids, wide when it spins.
void roost(const RoostType& e, int n, const ContactRecord& c, dBodyID body, float spread) {
  Vec p = vec(dBodyGetPosition(body)), v = vec(dBodyGetLinearVel(body));
  Vec w = vec(dBodyGetAngularVel(body));
  const dReal* r = dBodyGetRotation(body);
  // The first column of ODE's rotation matrix, whose rows are four values wide: the body's x axis
  // in world space.
  Vec axle = {static_cast<float>(r[0]), static_cast<float>(r[4]), static_cast<float>(r[8])};
  float angle = SKID_ANGLE;
  // A contact velocity against the wheel's travel means the tyre spins faster than it rolls;
  // otherwise the narrow skid angle stays.
  if (dot(v, vec(c.velocity)) < 0.0f) {
    // The blend runs on squared speeds: with slow 10 and fast 20, a spin of 15 gives (225 - 100) /
    // 300, about 0.42. Equal speeds would divide by zero, so they act as a step.
    float slow2 = e.slow_speed * e.slow_speed, fast2 = e.fast_speed * e.fast_speed;
    float spin2 = dot(w, w);
    float f = fast2 == slow2 ? (spin2 >= slow2 ? 1.0f : 0.0f)
                             : std::clamp((spin2 - slow2) / (fast2 - slow2), 0.0f, 1.0f);
    angle = std::min(spread, e.slow_angle + f * (e.fast_angle - e.slow_angle));
  }
  Vec arm = vec(c.point) - p;
  for (int k = 0; k < n; k++) {
    float theta = angle * u24();
    float cs = std::cos(theta), sn = std::sin(theta);
    // Rotates the arm about the axle by minus theta (Rodrigues' formula); theta 0 gives the
    // contact point itself.
    Vec q = p + arm * cs - cross(axle, arm) * sn + axle * (dot(axle, arm) * (1.0f - cs));
    dVector3 at;
    dBodyGetPointVel(body, q.x, q.y, q.z, at);
    // The wheel's velocity at that point holds both travel and spin, so dirt leaves along the
    // rim's motion.
    Vec velocity = vec(at);
    Vec position = q + velocity * (TICK_SECONDS * k / n);
    velocity = (velocity + jitter(e.randomize)) * e.vscale;
    spawn(position, velocity, &e);
  }
}

}  // namespace

void roost_emit(Bike* bike, int has_contact) {
  int f = g_roost_frequency;
  uint32_t chance = mt_next();  // drawn on every call, whatever f is
  // At 250 the cap is 2, or 3 on half of the ticks. Both wheels share this one roll.
  int cap = f / 100 + (chance % 100 < static_cast<uint32_t>(f % 100) ? 1 : 0);
  if (cap <= 0) return;
  roost_emit_wheel(&bike->front_wheel, has_contact, cap, FRONT_SPREAD);
  roost_emit_wheel(&bike->rear_wheel, has_contact, cap, REAR_SPREAD);
}

void roost_emit_wheel(WheelContact* wheel, int has_contact, int cap, float spread) {
  ContactRecord& c = wheel->contact;
  if (!has_contact) {
    // A remote rider was not collided this tick: look for the ground here.
    if (!collide_wheel_terrain_probe(g_terrain, wheel, c.point, c.normal, &c.depth)) {
      c.depth = 0;
      return;
    }
    dVector3 v;
    dBodyGetPointVel(wheel->body, c.point[0], c.point[1], c.point[2], v);
    for (int k = 0; k < 3; k++) c.velocity[k] = static_cast<float>(v[k]);
  }
  // Written as a negation so that a NaN depth is turned away too.
  if (!(c.depth > 0.0f)) return;
  const RoostType* emitters = tile_emitters(c.point);
  if (!emitters) return;
  const float s2 = dot(vec(c.velocity), vec(c.velocity));
  for (int i = 0; i < ROOST_TYPES && emitters[i].kind != 0; i++) {
    const RoostType& e = emitters[i];
    // Drawn before the slip test, so an emitter below its threshold still uses up one random
    // number.
    int n = emitter_count(e, cap);
    if (e.kind == 2) {
      splash(e, n, c, vec(dBodyGetLinearVel(wheel->body)));
    } else if (e.slip_threshold * e.slip_threshold <= s2) {
      roost(e, n, c, wheel->body, spread);
    }
  }
}
