// The vehicle's bodies and hinges, its controls and the blade's motion.
#include "editor/dozer/dozer.h"

#include <cmath>
#include <cstdlib>

#include "base/util/constants.h"
#include "bike/physics.h"

// Builds the vehicle from nine ODE bodies in g_world, joins each wheel to the chassis by a motored
// hinge, and keeps the control values. The turn and blade setters only store: a turn reaches the
// hinges at the next dozer_drive, the blade's target and rate at the next dozer_blade_step.
// Creation and reset share creation_position, so a reset puts the bodies back where their hinges
// were anchored.
Dozer* g_dozer = nullptr;

namespace {

constexpr float CHASSIS_MASS = 7.8125f;
constexpr float WHEEL_MASS = 1.25f;
constexpr float WHEEL_RADIUS = 1.5f;  // of the mass; the ground contact uses 1
constexpr float MOTOR_FORCE = 10000;

// Where body i stands at creation.
void creation_position(int i, float* p) {
  if (i == DOZER_CHASSIS) {
    p[0] = 0, p[1] = DOZER_HEIGHT, p[2] = 0;
    return;
  }
  // Wheels 2n and 2n + 1 face each other across the vehicle. Wheel 5 is in pair 2, so it stands at
  // x = 5 and z = (2 / 3 - 0.5) * 10, about 1.67.
  int pair = i / 2;
  p[0] = i % 2 ? DOZER_WIDTH / 2 : -DOZER_WIDTH / 2;
  p[1] = 1;
  p[2] = ((float)pair / 3 - 0.5f) * DOZER_LENGTH;
}

void place_at_rest(dBodyID body, const float* p) {
  static const dMatrix3 IDENTITY = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  dBodySetPosition(body, p[0], p[1], p[2]);
  dBodySetRotation(body, IDENTITY);
  dBodySetLinearVel(body, 0, 0, 0);
  dBodySetAngularVel(body, 0, 0, 0);
  // Force and torque gathered since the last world step would otherwise still push the body in the
  // next one.
  dBodySetForce(body, 0, 0, 0);
  dBodySetTorque(body, 0, 0, 0);
}

void set_motor(dJointID hinge, float velocity) {
  dJointSetHingeParam(hinge, dParamVel, velocity);
  // With this force a velocity of 0 brakes the wheel; ODE's default maximum of 0 would let it roll
  // freely.
  dJointSetHingeParam(hinge, dParamFMax, MOTOR_FORCE);
}

void controls_reset(Dozer* d) {
  d->turn = 0;
  d->blade = 0.5f;
  d->blade_target = 0.5f;
  d->blade_rate = 0;
  d->tool = DOZER_CUT_PUSH;
}

}  // namespace

Dozer* dozer_create() {
  Dozer* d = (Dozer*)calloc(1, sizeof(Dozer));
  if (!d) return nullptr;
  controls_reset(d);
  for (int i = 0; i < DOZER_BODIES; i++) {
    dBodyID body = dBodyCreate(g_world);
    dMass mass;
    if (i == DOZER_CHASSIS) dMassSetBoxTotal(&mass, CHASSIS_MASS, DOZER_WIDTH, 5, DOZER_LENGTH);
    else dMassSetSphereTotal(&mass, WHEEL_MASS, WHEEL_RADIUS);
    dBodySetMass(body, &mass);
    float p[3];
    creation_position(i, p);
    place_at_rest(body, p);
    d->bodies[i] = body;
  }
  // The chassis first: the motor's velocity is the chassis' spin less the
  // wheel's, so a positive speed rolls the vehicle towards its blade.
  for (int k = 0; k < DOZER_WHEELS; k++) {
    dJointID hinge = dJointCreateHinge(g_world, nullptr);
    // ODE keeps the anchor and axis relative to the attached bodies, so attaching comes before
    // both.
    dJointAttach(hinge, d->bodies[DOZER_CHASSIS], d->bodies[k]);
    const dReal* c = dBodyGetPosition(d->bodies[k]);
    dJointSetHingeAnchor(hinge, c[0], c[1], c[2]);
    dJointSetHingeAxis(hinge, 1, 0, 0);
    set_motor(hinge, 0);
    d->hinges[k] = hinge;
  }
  return d;
}

void dozer_destroy(Dozer* d) {
  if (!d) return;
  for (dJointID hinge : d->hinges) dJointDestroy(hinge);
  for (dBodyID body : d->bodies) dBodyDestroy(body);
  if (g_dozer == d) g_dozer = nullptr;
  free(d);
}

void dozer_reset(Dozer* d) {
  for (int i = 0; i < DOZER_BODIES; i++) {
    float p[3];
    creation_position(i, p);
    place_at_rest(d->bodies[i], p);
  }
  controls_reset(d);
}

void dozer_translate(Dozer* d, float dx, float dy, float dz) {
  for (dBodyID body : d->bodies) {
    const dReal* p = dBodyGetPosition(body);
    dBodySetPosition(body, p[0] + dx, p[1] + dy, p[2] + dz);
  }
}

void dozer_drive(Dozer* d, float speed) {
  for (int k = 0; k < DOZER_WHEELS; k++) set_motor(d->hinges[k], k % 2 ? speed + d->turn : speed - d->turn);
}

void dozer_set_turn(Dozer* d, float turn) { d->turn = turn; }
void dozer_set_blade_target(Dozer* d, float target) { d->blade_target = target; }
void dozer_set_blade_rate(Dozer* d, float rate) { d->blade_rate = rate; }
void dozer_set_tool(Dozer* d, int tool) {
  d->tool = tool < DOZER_CUT_PUSH ? DOZER_CUT_PUSH : tool > DOZER_SMOOTH ? DOZER_SMOOTH : tool;
}
dBodyID dozer_chassis_body(const Dozer* d) { return d->bodies[DOZER_CHASSIS]; }

void dozer_blade_step(Dozer* d) {
  const dReal* v = dBodyGetLinearVel(d->bodies[DOZER_CHASSIS]);
  float speed = (float)sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // g takes the target's sign and grows with the distance covered, forwards or backwards. With 0.7
  // covered and a target of 0.5, g is 0.05 and half of it is added: 0.3 becomes 0.325, while 0.49
  // stops at 0.5.
  float g = speed * TICK_SECONDS * d->blade_target / DOZER_BLADE_REACH;
  float o = d->blade + g / 2;
  float m = g >= 0 ? fminf(d->blade_target, o) : fmaxf(d->blade_target, o);
  if (d->blade_rate != 0) {
    float b = m + TICK_SECONDS * d->blade_rate;
    d->blade = b < -1 ? -1 : b > 1 ? 1 : b;
  } else {
    d->blade = m;
  }
}
