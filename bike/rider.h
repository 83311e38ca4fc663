// The rider's skeleton and feet: hands on the grips, feet on the pegs or
// put down at low speed, elbows and knees by two-bone inverse kinematics,
// a torso bone and a head that looks where the rider goes; during a crash
// the feet are two free points falling onto the ground within leg reach.
//
// The rider body is read through a RiderBody record that the caller fills:
// the bike step and the feet from the physics body, the drawing from the
// leaned copy it poses. Nothing here writes a physics body; the frame and
// steering bodies are only read.
#pragma once

#include <ode/ode.h>

struct Bike;

// The rider body as the pose code sees it, in the physics library's layout.
struct RiderBody {
  dReal position[3];
  dMatrix3 rotation;  // rows of four; column k is the body's axis k
  dReal velocity[3];
  dReal angular_velocity[3];
};

void rider_body_read(dBodyID body, RiderBody* out);

enum RiderBone {
  BONE_LEFT_FOREARM,
  BONE_RIGHT_FOREARM,
  BONE_LEFT_UPPER_ARM,
  BONE_RIGHT_UPPER_ARM,
  BONE_LEFT_SHIN,
  BONE_RIGHT_SHIN,
  BONE_LEFT_THIGH,
  BONE_RIGHT_THIGH,
  BONE_TORSO,
  BONE_COUNT
};

// Bone origins (elbows, shoulders, knees, hips, the hip centre) and frames
// e0, e1, e2 in world coordinates. Arm bones run along e0, leg bones and
// the torso along e1, as in the rider model's rest pose.
struct RiderPose {
  float origins[BONE_COUNT][3];
  float frames[BONE_COUNT][3][3];
};

// The joint of a two-bone limb from root (bone a) to target (bone b),
// bent toward pole. An unreachable target stretches the limb to 0.95 of
// its length along the line; one nearer than |a - b| folds it back along
// the line; a zero distance or a pole on the line bends toward a fixed
// perpendicular. The target is not moved.
void rider_solve_two_bone(float joint[3], const float root[3], float a, const float target[3],
                          float b, const float pole[3]);

// Bones 0-3, and 4-7 with the feet of rider_foot_positions.
void rider_pose_arms(const Bike* bike, const RiderBody* rider, RiderPose* pose);
void rider_pose_legs(const Bike* bike, const RiderBody* rider, RiderPose* pose);
// Bone 8, from the hip centre up the spine.
void rider_pose_torso(const Bike* bike, const RiderBody* rider, RiderPose* pose);

// World foot points and how far each has left its peg (0..1); either
// weight may be null.
void rider_foot_positions(const Bike* bike, const RiderBody* rider, float left[3],
                          float* left_weight, float right[3], float* right_weight);

// The head's world position and its rotation, row-major, columns x, y, z.
void bikedraw_head_orientation(const Bike* bike, const RiderBody* rider, float position[3],
                               float rotation[9]);

// Once per step: the foot-down blend fades, and while crashed the feet
// fall, land and stay within reach of the hips.
void rider_feet_step(Bike* bike, const RiderBody* rider);

// A point farther than length from centre is put on that sphere, and its
// velocity along the sphere's normal becomes the rider body's there.
void rider_keep_within_reach(const RiderBody* rider, const float centre[3], float length,
                             float point[3], float velocity[3]);
// A point behind the plane (point, unit normal) is put on it, its velocity
// along the normal becoming the rider body's there.
void rider_keep_above_plane(const RiderBody* rider, const float plane_point[3],
                            const float normal[3], float point[3], float velocity[3]);

// A body's lean: 0 upright, positive leaning left, within -pi/2..pi/2;
// 0 when its forward direction has no horizontal part.
float bike_lean_angle(dBodyID body);
