// The contact joints of every kind the program makes: soft parameters from
// a spring and a damping constant, and one builder per kind of contact,
// each filling a zeroed dContact with symbolic mode bits.
#pragma once

#include <ode/ode.h>

#include <vector>

#include "bike/vec3.h"

// Terrain contacts of part shapes are softer than their own spheres.
constexpr float GROUND_SHAPE_KP = 2500.0f;
constexpr float GROUND_SHAPE_KD = 250.0f;
// Every contact joint's base surface mode.
constexpr int CONTACT_SOFT_MODE = dContactApprox1 | dContactSoftERP | dContactSoftCFM;

// ERP = h kp / (h kp + kd), CFM = 1 / (h kp + kd), h one tick, computed in
// single precision. 0 when h kp + kd is not positive (a shape file may give
// stiffness and damping 0): such a contact has no joint.
int contact_soft_params(float kp, float kd, dReal* erp, dReal* cfm);

// Each returns 0 when the contact can make no joint (see above).
// Two spheres: friction mu, the softer sphere's kp and kd.
int contact_sphere_pair(dContact* contact, Vec3 point, Vec3 normal, float depth, float mu,
                        float kp, float kd);
// A part shape's sphere on the ground.
int contact_shape_ground(dContact* contact, Vec3 point, Vec3 normal, float depth, float mu);
// A sphere on the ground with friction mu along normal x direction and mu2
// across it; without such a direction (parallel to the normal), mu alone.
int contact_ground_dir(dContact* contact, Vec3 point, Vec3 normal, float depth, float mu,
                       float mu2, Vec3 direction);
// A wheel on the ground, stiffening with the tube's compression ratio
// (0..1) from kp 1000 to 25000; friction along dir when it is not zero.
int contact_wheel_ground(dContact* contact, Vec3 point, Vec3 normal, float depth, float mu,
                         float ratio, Vec3 dir);


// The contact as a joint in g_world and g_contact_group between b1 (pushed
// along the normal) and b2; either may be 0, the static world. The joint's
// forces go to feedback when one is given. While this thread tapes a
// bike's collisions (bike/collide_tape.h) the joint is only taped.
void contact_joint_make(const dContact* contact, dBodyID b1, dBodyID b2,
                        dJointFeedback* feedback = nullptr);

// One contact joint as it was made; the contact copied byte for byte, so
// that two records compare with memcmp.
struct ContactMade {
  dContact contact;
  dBodyID b1, b2;
  dJointFeedback* feedback;
};
ContactMade contact_made(const dContact* contact, dBodyID b1, dBodyID b2,
                         dJointFeedback* feedback);
// While a list is given, every contact joint made is appended to it in the
// order g_contact_group gets them (tests and benchmarks compare passes by
// it); nullptr stops.
void contact_joint_log(std::vector<ContactMade>* log);
