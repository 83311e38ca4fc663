// One bike's dynamics of a tick outside its contacts: the crash's course,
// the dab and back-up helps, the rider held on by soft springs, fork and
// shock as force-limited motors, steering (a lean controller through the
// bars, or the arcade roll motor), then drivetrain, steering damper, the
// joint-reaction balance, the low-speed assist and the feet. Forces go into
// the bodies' accumulators and every joint made here into g_contact_group,
// so all of it acts in the next world step. The building blocks serve the
// auto pilot too.
#pragma once

#include <ode/ode.h>

#include "bike/vec3.h"

struct Bike;

// After the world step, once per bike; local 0 for a rider simulated
// elsewhere (network, demo), whose accumulators are only cleared.
void bike_step(Bike* bike, int local);

// A horizontal push of at most limit toward the target velocity, growing
// from nothing at 0.25 ft/s off it to the full limit 1.5 ft/s off.
void bike_push_toward_velocity(dBodyID body, float limit, Vec3 target);
// The front wheel's heading against its velocity; 0 below 1 ft/s.
float bike_front_slip_angle(const Bike* bike);
// A steering command in -2/3..2/3 that turns the bars toward the target
// angle.
float bike_steer_servo(const Bike* bike, float target);
// A torque about the steering axis on the front wheel, its reaction on the
// frame.
void bike_apply_steer_torque(Bike* bike, float torque);
// Opposes every turn of the front wheel but its spin about the axle.
void bike_damp_steering(Bike* bike, float damping);
// Takes back from the frame what the six joints pushed the bike by as a
// whole in the last world step; nothing while any joint hangs loose.
void bike_apply_rider_reaction(Bike* bike);
// A soft rope between two body points (each in its body's coordinates)
// that pulls only when longer than length.
void bike_tether(dBodyID a, Vec3 point_a, dBodyID b, Vec3 point_b, float length);

// The parts of the step, open for tests.

// A spring contact: no friction, soft ERP and CFM from kp and kd; 0 when
// they make no joint.
int bike_spring_contact(dContact* contact, Vec3 point, Vec3 normal, float depth, float kp,
                        float kd);
// The rider springs for the rider's offset (dy, dz) from his rest point
// along the frame's y and z axes: error, kp and kd of each, scaled by the
// rider's mass.
struct RiderSprings {
  float z_error, z_kp, z_kd;
  float y_error, y_kp, y_kd;
};
RiderSprings bike_rider_springs(const Bike* bike, float dy, float dz);
// The world point the rider's own view is carried from: the rider body's
// place, which on the bike sits no lower than RIDER_VIEW_DROP below his
// rest point and comes no nearer the bars than it (along the frame's y
// and z axes); a crashed rider's view goes where his body goes.
constexpr float RIDER_VIEW_DROP = 0.125f;
void bike_rider_view_origin(const Bike* bike, float out[3]);
// Fork force for slider position x (0 extended, -travel compressed) and
// its rate; shock torque for the swingarm angle and its rate. Positive
// pushes the joint toward extension.
float bike_fork_force(const Bike* bike, float x, float rate);
float bike_shock_torque(const Bike* bike, float angle, float rate);
// The steering lock at front rolling speed v_f: pi/4 slow, the restricted
// angle fast.
float bike_lock_angle(const Bike* bike, float front_speed);
// Narrows the torque bounds when the front slip angle passes lim: past
// 1.125 lim + 0.015 the bound changes sign and forces the bars back.
void bike_slip_bounds(float slip, float lim, float* fmin, float* fmax);
// The lean the rider may take at speed v (dab speed, roll limit); the
// power shapes the rise below 15 ft/s.
float bike_lean_allowance(float speed, float dab_speed, float roll_limit, int power);
// Makes an angular motor on the body alone about one world axis.
void bike_angular_motor(dBodyID body, Vec3 axis, float velocity, float max_torque);

// Steps of bike_step that live in their own files.
void bike_steering_step(Bike* bike);
void bike_suspension_step(Bike* bike);
void bike_rider_springs_step(Bike* bike);
