// The terrain-working vehicle: a chassis on eight hinged wheels in the
// physics world, driven like a tracked machine (the two sides' wheel speeds
// differ by its turn), with a blade ahead that cuts and pushes, cuts only,
// fills or smooths the ground and repaints the tiles it works. Nothing in
// the program creates one yet; g_dozer stays empty.
#pragma once

#include <ode/ode.h>

struct Terrain;

constexpr int DOZER_WHEELS = 8;
constexpr int DOZER_BODIES = DOZER_WHEELS + 1;
constexpr int DOZER_CHASSIS = DOZER_WHEELS;  // bodies[8]
constexpr float DOZER_WIDTH = 10;   // wheel track
constexpr float DOZER_LENGTH = 10;  // wheelbase
constexpr float DOZER_HEIGHT = 2;   // chassis centre above the blade's foot
constexpr float DOZER_BLADE_WIDTH = 12;
constexpr float DOZER_BLADE_REACH = 7;

enum DozerTool { DOZER_CUT_PUSH, DOZER_CUT, DOZER_FILL, DOZER_SMOOTH };

struct Dozer {
  dBodyID bodies[DOZER_BODIES];  // 0-7 the wheels, 8 the chassis
  dJointID hinges[DOZER_WHEELS];  // wheel k to the chassis
  float turn;          // the sides' wheel speed difference
  float blade;         // slope value, -1 .. 1
  float blade_target;
  float blade_rate;    // direct change per second
  int tool;            // DozerTool
};

// The vehicle the first-person vehicle view would show; none.
extern Dozer* g_dozer;

// Nine bodies in g_world (chassis at (0, 2, 0), wheels at height 1) and
// eight hinges; none when out of memory.
Dozer* dozer_create();
void dozer_destroy(Dozer* dozer);
// Every body back to its creation pose, unrotated and at rest; the
// controls as created (blade and its target 0.5).
void dozer_reset(Dozer* dozer);
void dozer_translate(Dozer* dozer, float dx, float dy, float dz);
// Hinge motors: speed - turn on the x = -5 side, speed + turn on the other.
void dozer_drive(Dozer* dozer, float speed);
void dozer_set_turn(Dozer* dozer, float turn);
void dozer_set_blade_target(Dozer* dozer, float target);
void dozer_set_blade_rate(Dozer* dozer, float rate);
// Clamped to the four tools.
void dozer_set_tool(Dozer* dozer, int tool);
dBodyID dozer_chassis_body(const Dozer* dozer);
// The blade's change over one step.
void dozer_blade_step(Dozer* dozer);
// Before the world's step: the wheels' ground contacts into
// g_contact_group and the blade's work on g_terrain.
void dozer_step(Dozer* dozer);

// Dirt of amount a running downhill from sample (x, z) in the direction
// (sx, sz) until it rests at a slope of at most one half; skip_first: the
// first sample takes none. It ends where its next sample would leave the
// field (the rest is lost there). Grows *rect (x0, z0, x1, z1) by every
// sample written.
void dozer_spill(Terrain* terrain, float amount, int x, int z, float sx, float sz, int skip_first,
                 int rect[4]);
