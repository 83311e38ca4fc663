/*
 * Corrects a slow bike by adding forces and motor torque to its physics bodies.
 * bike_low_speed_assist filters by ground contact, speed and lean, then tries the pivot; unless
 * that reports it has taken over, a signed righting force is worked out, cut to the share the lean
 * calls for and applied. The foot_down blend only rises here; nothing in these functions lowers
 * it.
 */
#include "bike/assist.h"

#include <cmath>
#include <initializer_list>

#include "bike/bike.h"
#include "bike/bike_step.h"
#include "bike/body_vec.h"
#include "bike/rider.h"
#include "bike/sphere_contact.h"
#include "race/autopilot/autopilot.h"
#include "world/gates.h"
#include "world/terrain.h"

namespace {

constexpr float PI = (float)M_PI;
constexpr float FOOT_RATE = 8;  // foot-down blend per second
constexpr float UPRIGHT_FORCE = 400;
constexpr Vec3 PUSH_POINT = {0, 4, 0};  // above the frame's centre

bool touches(const WheelContact& w) { return w.contact.depth > 0; }

void raise_foot(Bike* bike) {
  bike->controls.foot_down = std::fmin(1.0f, bike->controls.foot_down + FOOT_RATE * TICK_SECONDS);
}

// The dab speed, raised for a rider just rammed by another bike.
float dab_speed(const Bike* bike) {
  float dab = bike->max_dab_speed;
  if (bike->contact_timer <= -512) dab = std::fmax(dab, 75.0f);
  return dab;
}

// Turns the stopped bike about the vertical toward the course point; 1
// when it also lifts the bike and the uprighting is skipped.
bool pivot(Bike* bike) {
  if (!(bike->flags & BIKE_FLAG_AUTO_DAB) || bike->controls.back_up > 0.125f) return false;
  dBodyID frame = bike->bodies[BODY_FRAME];
  float course[3];
  autopilot_course_point(bike, 0, course);
  Vec3 d = vec3_load(course) - body_position(frame);
  Vec3 z = body_axis(frame, 2);
  float bb = z.x * z.x + z.z * z.z;
  // With the frame's z axis within 1/32 of vertical there is no usable heading, and normalizing it
  // would divide by almost zero.
  if (bb <= 1.0f / 1024) return false;
  float inv = 1 / std::sqrt(bb);
  float bx = z.x * inv, bz = z.z * inv;
  float behind = d.x * bx + d.z * bz, side = d.x * bz - d.z * bx;
  float rate = bike->contact_timer < 0 ? PI : PI / 2;
  if (side >= 0) rate = -rate;
  float full = 320 * bike->total_mass;
  // Full torque while the target is on the +z side or more than about 14 degrees off the -z axis.
  if (behind >= 0 || std::fabs(side) >= -0.25f * behind) {
    bike_angular_motor(frame, {0, 1, 0}, rate, full);
    for (const WheelContact* w : {&bike->front_wheel, &bike->rear_wheel})
      if (touches(*w)) dBodyAddForce(w->body, 0, GRAVITY * bike->total_mass, 0);
    return true;
  }
  // Nearly aligned, the torque fades so the turn settles: behind -20 and side 2 give 2 / 5 = 0.4
  // of full. behind is negative here, so the divisor is never zero.
  bike_angular_motor(frame, {0, 1, 0}, rate, full * std::fabs(side / (0.25f * behind)));
  return false;
}

bool may_pivot(Bike* bike, float speed, float lean) {
  float a = std::fabs(lean);
  return speed < 5 && a > 0.39269908169872414f && a < 1.0995574287564276f &&
         g_gates.checkpoint_count != 0 && bike->gates_passed > 0 && bike->finished == 0;
}

// The push toward upright, before the lean allowance.
float uprighting_force(const Bike* bike, float lean) {
  dBodyID frame = bike->bodies[BODY_FRAME];
  float wz = body_vector_from_world(frame, body_angular_velocity(frame)).z;
  float a = std::fabs(lean);
  float want = lean >= 0 ? -PI / 8 : PI / 8;
  if ((bike->flags & BIKE_FLAG_AUTO_DAB) && bike->contact_timer < 0) want *= 3;
  // The factor is 16 / PI, so the wanted roll rate falls linearly to zero from a lean of PI / 16.
  if (a < PI / 16) want *= a * 5.092958178940651f;
  float g = 0;
  // Pushes only until the roll rate reaches the wanted one, so the bike isn't thrown over to the
  // other side.
  if (want > 0 && wz < want) g = -UPRIGHT_FORCE;
  if (want < 0 && wz > want) g = UPRIGHT_FORCE;
  if (a < PI / 32) g *= a * 10.185916357881302f;
  return g;
}

// Only a lean beyond what the speed allows is righted, unless the rider
// steers hard toward the fall.
float lean_allowance_share(const Bike* bike, float speed, float lean, float g) {
  float allowed = 1.25f * bike_lean_allowance(speed, dab_speed(bike), bike->roll_limit_angle, 32);
  float s = bike->controls.steer;
  if (lean < 0) s = -s;  // the want of uprighting_force is >= 0 for a lean < 0
  float j = clampf(2 * (s - 0.5f), 0, 1);
  float k = clampf((std::fabs(lean) - allowed) / 0.25f, 0, 1);
  // A lean 0.1 rad over the allowance gives k = 0.4; steer 0.75 toward the fall gives j = 0.5, so
  // 0.7 of the force remains.
  return g * (k + (1 - k) * j);
}

void push_upright(Bike* bike, float g) {
  dBodyID frame = bike->bodies[BODY_FRAME];
  const Vec3 p = PUSH_POINT;
  // Within about 45 degrees of upright a sideways push rights the bike; further over, a world-up
  // force on the same raised point does.
  if (body_axis(frame, 1).y >= 0.707f) {
    dBodyAddForceAtRelPos(frame, 0, std::fabs(g) / 8, 0, p.x, p.y, p.z);
    dBodyAddRelForceAtRelPos(frame, g, 0, 0, p.x, p.y, p.z);
  } else {
    dBodyAddForceAtRelPos(frame, 0, std::fabs(g), 0, p.x, p.y, p.z);
  }
}

}  // namespace

void bike_low_speed_assist(Bike* bike) {
  // Tested before sit_dab, so a crash brings the foot down without the rider asking.
  if (bike->crash_timer > 0) {
    raise_foot(bike);
    return;
  }
  if (bike->controls.sit_dab == 0) return;
  dBodyID frame = bike->bodies[BODY_FRAME];
  if (!touches(bike->front_wheel) &&
      !sphere_touches_terrain(g_terrain, body_position(bike->bodies[BODY_RIDER]),
                              bike->model.rider_pos[1] + 1))
    return;
  float speed = length(body_velocity(frame));
  if (speed > dab_speed(bike)) return;
  float lean = bike_lean_angle(frame);
  if (speed > 15 && !(touches(bike->front_wheel) && touches(bike->rear_wheel) &&
                      std::fabs(lean) >= 0.5890486225480862f))
    return;
  raise_foot(bike);
  if ((bike->flags & BIKE_FLAG_ARCADE) || bike->contact_timer > 0) return;
  // bike_check_finished can latch finished, so it runs only once may_pivot holds.
  if (may_pivot(bike, speed, lean) && !bike_check_finished(bike) && pivot(bike)) return;
  float g = uprighting_force(bike, lean);
  // A bike backing up keeps the full force, whatever its lean.
  if (bike->controls.back_up < 0.125f) g = lean_allowance_share(bike, speed, lean, g);
  if (g != 0) push_upright(bike, g);
}
