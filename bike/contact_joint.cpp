/*
 * Fills ODE contacts through one shared builder that turns a spring and a damping constant into
 * ERP and CFM; the ground and wheel variants then add a friction direction. A finished contact
 * goes to contact_joint_make, which either leaves it on the calling thread's tape or creates the
 * joint, attaches it and logs it.
 */
#include "bike/contact_joint.h"

#include <cstring>

#include "base/util/constants.h"
#include "bike/collide_tape.h"
#include "bike/physics.h"

namespace {

// TOUCH is the value at no compression and TOUCH + RANGE at full compression, so kd runs from 200
// to 2500.
constexpr float WHEEL_KP_TOUCH = 1000.0f, WHEEL_KP_RANGE = 24000.0f;
constexpr float WHEEL_KD_TOUCH = 200.0f, WHEEL_KD_RANGE = 2300.0f;

std::vector<ContactMade>* g_contact_log = nullptr;

int soft_contact(dContact* contact, Vec3 point, Vec3 normal, float depth, float mu, float kp,
                 float kd) {
  // Clears the padding as well as the fields not set below, so that logged contacts can be
  // compared byte for byte.
  memset(contact, 0, sizeof *contact);
  if (!contact_soft_params(kp, kd, &contact->surface.soft_erp, &contact->surface.soft_cfm))
    return 0;
  contact->surface.mode = CONTACT_SOFT_MODE;
  contact->surface.mu = mu;
  contact->geom.pos[0] = point.x;
  contact->geom.pos[1] = point.y;
  contact->geom.pos[2] = point.z;
  contact->geom.normal[0] = normal.x;
  contact->geom.normal[1] = normal.y;
  contact->geom.normal[2] = normal.z;
  contact->geom.depth = depth;
  return 1;
}

void set_fdir(dContact* contact, Vec3 unit) {
  contact->surface.mode |= dContactFDir1;
  contact->fdir1[0] = unit.x;
  contact->fdir1[1] = unit.y;
  contact->fdir1[2] = unit.z;
}

}  // namespace

int contact_soft_params(float kp, float kd, dReal* erp, dReal* cfm) {
  float hkp = TICK_SECONDS * kp;
  float sum = hkp + kd;
  // Written as a negation so that NaN is refused too.
  if (!(sum > 0.0f)) return 0;
  *erp = hkp / sum;
  *cfm = 1.0f / sum;
  return 1;
}

int contact_sphere_pair(dContact* contact, Vec3 point, Vec3 normal, float depth, float mu,
                        float kp, float kd) {
  return soft_contact(contact, point, normal, depth, mu, kp, kd);
}

int contact_shape_ground(dContact* contact, Vec3 point, Vec3 normal, float depth, float mu) {
  return soft_contact(contact, point, normal, depth, mu, GROUND_SHAPE_KP, GROUND_SHAPE_KD);
}

int contact_ground_dir(dContact* contact, Vec3 point, Vec3 normal, float depth, float mu,
                       float mu2, Vec3 direction) {
  // The result can be ignored: both constants are positive, so the parameters always exist.
  soft_contact(contact, point, normal, depth, mu, GROUND_SHAPE_KP, GROUND_SHAPE_KD);
  Vec3 t = cross(normal, direction);
  float tt = dot(t, t);
  if (tt > 0.0f) {
    set_fdir(contact, t * (1.0f / std::sqrt(tt)));
    contact->surface.mode |= dContactMu2;
    contact->surface.mu2 = mu2;
  }
  return 1;
}

int contact_wheel_ground(dContact* contact, Vec3 point, Vec3 normal, float depth, float mu,
                         float ratio, Vec3 dir) {
  // The cube keeps a lightly pressed tyre soft: ratio 0.5 gives 0.125, hence kp 4000 and kd 487.5.
  float cube = ratio * ratio * ratio;
  soft_contact(contact, point, normal, depth, mu, WHEEL_KP_RANGE * cube + WHEEL_KP_TOUCH,
               WHEEL_KD_RANGE * cube + WHEEL_KD_TOUCH);
  float dd = dot(dir, dir);
  if (dd > 0.0f) set_fdir(contact, dir * (1.0f / std::sqrt(dd)));
  return 1;
}

void contact_joint_make(const dContact* contact, dBodyID b1, dBodyID b2,
                        dJointFeedback* feedback) {
  // Must come first, so that a taping thread touches neither the shared joint group nor the log;
  // playback returns here and does both.
  if (collide_tape_joint(contact, b1, b2, feedback)) return;
  dJointID joint = dJointCreateContact(g_world, g_contact_group, contact);
  dJointAttach(joint, b1, b2);
  if (feedback) dJointSetFeedback(joint, feedback);
  if (g_contact_log) g_contact_log->push_back(contact_made(contact, b1, b2, feedback));
}

void contact_joint_log(std::vector<ContactMade>* log) { g_contact_log = log; }

ContactMade contact_made(const dContact* contact, dBodyID b1, dBodyID b2,
                         dJointFeedback* feedback) {
  ContactMade made;
  memcpy(&made.contact, contact, sizeof made.contact);
  made.b1 = b1, made.b2 = b2, made.feedback = feedback;
  return made;
}
