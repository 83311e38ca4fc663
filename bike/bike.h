// One rider slot's bike and rider: the model copy, the seven bodies and six
// joints, the controls, engine, setup and tuning, the gate history, the
// robot's working state, crash and feet. The setters clamp; race control,
// robots, demos and the network drive a bike only through them.
#pragma once

#include <cstdint>

#include <ode/ode.h>

#include "base/util/core.h"
#include "bike/bike_model.h"

struct Mesh;
using Model = Mesh;
struct Shape;

enum BikeBody {
  BODY_FRAME,
  BODY_FRONT_WHEEL,
  BODY_REAR_WHEEL,
  BODY_STEERING,
  BODY_FORK_LOWER,
  BODY_SWINGARM,
  BODY_RIDER,
  BODY_COUNT
};

enum BikeJoint {
  JOINT_FRONT_AXLE,
  JOINT_REAR_AXLE,
  JOINT_STEERING,
  JOINT_FORK,
  JOINT_SWINGARM,
  JOINT_RIDER,
  JOINT_COUNT
};

// Assist switches in Bike::flags.
constexpr uint8_t BIKE_FLAG_STEER_TERM = 1 << 0;
constexpr uint8_t BIKE_FLAG_STOP_WHEELIES = 1 << 1;
constexpr uint8_t BIKE_FLAG_STOP_STOPPIES = 1 << 2;
constexpr uint8_t BIKE_FLAG_FRONT_ANTILOCK = 1 << 3;
constexpr uint8_t BIKE_FLAG_REAR_ANTILOCK = 1 << 4;
constexpr uint8_t BIKE_FLAG_AUTO_SHIFT = 1 << 5;
constexpr uint8_t BIKE_FLAG_AUTO_DAB = 1 << 6;
constexpr uint8_t BIKE_FLAG_ARCADE = 1 << 7;

constexpr int CRASH_STEPS = 512;
constexpr int EROSION_RING = 1024;
// Texture names a bike keeps, terminator included; longer outside names are
// refused.
constexpr int BIKE_TEXTURE_NAME_BYTES = 128;
// Number text of a plate, terminator included.
constexpr int BIKE_NUMBER_BYTES = 8;
// Texture memory of one number plate: 128 x 128 RGBA with its chain.
constexpr int NUMBER_PLATE_BYTES = 87381;

// The nine control values.
struct BikeControls {
  float throttle;     // 0..1
  float clutch;       // 0..1, 1 = engaged
  float front_brake;  // 0..1
  float rear_brake;   // 0..1
  float steer;        // -1..1
  float sit_dab;      // 0..1
  float foot_down;    // 0..1, the foot-down blend; no setter writes it
  float back_up;      // 0..1
  float lean;         // -1..1, forward negative
};

// A contact found by the program's own geometry, with the feedback of the
// contact joint made for it.
struct ContactRecord {
  float point[3];
  float velocity[3];  // of the body at the point
  float normal[3];
  float depth;  // 0: no contact
  dJointFeedback feedback;
};

struct WheelContact {
  dBodyID body;
  float axle[3];  // in body coordinates
  float major_radius;
  float tube_radius;
  ContactRecord contact;
};

// The auto pilot's working values; the line-id ring comes first, as the
// line learner shares it.
struct RobotState {
  int line_ids[4];  // line used in segment s at s mod 4, 0 = none
  int next_segment;
  int progress_index;
  int progress_tick;
  int recovery_count;
  int personality;  // 0..4 into g_personalities, 0 = no robot
  float start_timer;
  float throttle_memory;
  int lean_limit_tick;
  // The recovery walks the bike back off another, through it, until this
  // tick; the other is only ever compared.
  int back_off_start, back_off_tick;
  const struct Bike* back_off_from;  // null: backing off a slope
  // The furthest the robot got along its follow path (ft from the path's
  // first point), and when: the recovery's tow and new start count from
  // gain_tick, which moves only 20 ft beyond it.
  float best_along;
  int gain_tick;
  // The tow of a stuck robot: 0 none, 1 pulled on toward its path, 2 let
  // go on its path to ride on, since tow_tick; pulled on again until it is
  // on its path beyond tow_until (ft along it).
  int tow, tow_tick;
  float tow_until;
  // Since when the tow has held the bike still (0 not).
  int tow_still_tick;
  // Since when the recovery has found the bike caught on another (0 not).
  int caught_tick;
  // Since when the robot has stood nose up against a slope, throttle open
  // (0 not), and when it last walked back down one.
  int climb_tick, climb_back_tick;
  // The last target speed (ft/s) and wanted lean of the drive controller,
  // or of the recovery (its lean aim), for traces.
  float target_speed, wanted_lean;
  // The ground normal and grip angle at the last path points the drive
  // controller looked at: the same few points every tick, while the ground
  // stays as loaded.
  struct GroundMemo {
    float x, z, normal[3], grip;
  } ground_memo[8];
  int ground_memo_count, ground_memo_next;
};
constexpr int ROBOT_LEAN_LIMIT_IDLE = -1000000;

struct ErosionEntry {
  float x, z, fx, fz;
};

struct Bike {
  BikeModel model;
  dBodyID bodies[BODY_COUNT];
  dJointID joints[JOINT_COUNT];
  dJointFeedback joint_feedback[JOINT_COUNT];
  WheelContact front_wheel, rear_wheel;
  BikeControls controls;
  int gear;        // 0..5, 0 = first; no neutral
  int last_shift;  // -1/0/+1
  float crank_angle;
  float engine_speed;  // rad/s
  float engine_inertia;
  float final_drive;  // rear teeth / countershaft teeth
  float fork_compression, fork_rebound;
  float fork_spring, fork_preload, fork_oil_level;
  float shock_compression, shock_rebound, shock_spring, shock_preload;
  float rider_yspring, rider_ydamping, rider_zspring, rider_zdamping;  // 0..1
  // Gate history.
  int gates_passed;
  GrowArray gate_ticks;  // int per crossing, -1 = missed
  GrowArray line_points[2];  // LinePoint, by segment parity
  int line_flags;
  GrowArray robot_path;  // LinePoint
  RobotState robot;
  float total_mass;
  // Tuning.
  float roll_damping, leveling, roll_limit_factor, roll_limit_angle;
  float steering_damping, steering_strength, max_steering_force, direct_steering;
  float slow_damping_speed, slow_damping_factor;
  float landing_damping_falloff, landing_damping_factor;
  float auto_clutch_rpms, front_brake_torque, rear_brake_torque;
  float max_dab_speed;  // ft/s
  float full_lock_speed, restricted_lock_speed, restricted_lock_angle;
  // Graphics: models and textures belong to their caches, the shapes and
  // the number plate to the bike.
  Model* frame_model;
  Shape* frame_shape;
  int bike_texture, bike_normal_map, bike_specular_map;
  Model* fork_upper_model;
  Shape* fork_upper_shape;
  Model* fork_lower_model;
  Shape* fork_lower_shape;
  Model* swingarm_model;
  Shape* swingarm_shape;
  Model* front_wheel_model;
  Shape* front_wheel_shape;
  Model* rear_wheel_model;
  Shape* rear_wheel_shape;
  int wheel_texture, wheel_normal_map, wheel_specular_map;
  Model* head_model;
  Model* rider_model;
  Model* rider_fp_model;
  Shape* rider_shape;
  int head_texture, head_normal_map, head_specular_map;
  int rider_texture, rider_normal_map, rider_specular_map;
  Model* side_plates_model;
  Model* front_plate_model;
  Model* rider_plate_model;
  int number_plate_texture;
  int number_plate_bytes;  // texture memory its upload counted
  // The texture names the bike ended with, also where no GL texture exists.
  char bike_texture_name[BIKE_TEXTURE_NAME_BYTES];
  char wheel_texture_name[BIKE_TEXTURE_NAME_BYTES];
  char rider_texture_name[BIKE_TEXTURE_NAME_BYTES];
  char head_texture_name[BIKE_TEXTURE_NAME_BYTES];
  char number[BIKE_NUMBER_BYTES];
  int rider_id;  // slot + 1
  int last_bike_contact_tick;  // -1 = none
  int attempt_spoiled;
  float landing_damping;
  int crash_timer;  // steps left of a crash, 0 = riding
  float left_foot[3], left_foot_vel[3], right_foot[3], right_foot_vel[3];
  float rider_vel_history[4][3];
  int finished;
  float contact_timer;
  float prev_pos[BODY_COUNT][3];
  float saved_lvel[BODY_COUNT][3], saved_avel[BODY_COUNT][3];
  ErosionEntry erosion[EROSION_RING];
  int erosion_read, erosion_write;
  uint8_t flags;
};

// Construction and placement. Each texture name may be null: the model's
// own serves. rider_id is the slot + 1.
Bike* bike_create(const char* model_name, int rider_id, const char* number,
                  const char* rider_texture, const char* head_texture, const char* bike_texture,
                  const char* wheel_texture);
void bike_destroy(Bike* bike);
void bike_reset_pose(Bike* bike);
// Puts the rider on the seat with the frame's rotation and joins him to
// the frame again (after a crash).
void bike_rider_attach(Bike* bike);
void bike_translate(Bike* bike, float dx, float dy, float dz);
// Sets every body's rotation to the one about the axis and its position p
// to R p: turns a bike at rest about the world origin.
void bike_rotate(Bike* bike, float axis_x, float axis_y, float axis_z, float angle);
void bike_disable_bodies(Bike* bike);
void bike_enable_bodies(Bike* bike);
// Position and quaternion of each body, then throttle and rpm: 51 floats.
void bike_pose_snapshot(const Bike* bike, float* out);
Model* bike_load_model(const char* model_name, const char* texture_name, int warn);
// The model name with the texture's variant ("-blue" of "crf450-blue-2011")
// before its extension, replaced by extension; null when there is none.
// The caller frees it.
char* bike_variant_model_path(const char* model_name, const char* texture_name,
                              const char* extension);
int bike_load_normal_map(const char* texture_name, const char* base_name);
int bike_load_specular_map(const char* texture_name, const char* base_name);
void bike_wheel_mass(dBodyID body, const WheelSpec* spec);

// Control setters.
void bike_set_throttle(Bike* bike, float value);
void bike_set_clutch(Bike* bike, float value);
void bike_set_front_brake(Bike* bike, float value);
void bike_set_rear_brake(Bike* bike, float value);
void bike_set_steer(Bike* bike, float value);
void bike_set_sit_dab(Bike* bike, float value);
void bike_set_back_up(Bike* bike, float value);
void bike_set_lean(Bike* bike, float value);
// input -1, 0 or +1 each step; a held input shifts once.
void bike_shift(Bike* bike, int input);
void bike_set_gear(Bike* bike, int gear);

// Tuning setters.
void bike_set_roll_damping(Bike* bike, float value);
void bike_set_leveling(Bike* bike, float value);
void bike_set_roll_limit_factor(Bike* bike, float value);
void bike_set_roll_limit_angle(Bike* bike, float value);
void bike_set_steering_damping(Bike* bike, float value);
void bike_set_steering_strength(Bike* bike, float value);
void bike_set_max_steering_force(Bike* bike, float value);
void bike_set_direct_steering(Bike* bike, float value);
void bike_set_slow_damping_speed(Bike* bike, float value);
void bike_set_slow_damping_factor(Bike* bike, float value);
void bike_set_landing_damping_falloff(Bike* bike, float value);
void bike_set_landing_damping_factor(Bike* bike, float value);
void bike_set_auto_clutch_rpms(Bike* bike, float value);
void bike_set_front_brake_torque(Bike* bike, float value);
void bike_set_rear_brake_torque(Bike* bike, float value);
void bike_set_max_dab_speed(Bike* bike, float value);
void bike_set_full_lock_speed(Bike* bike, float value);
void bike_set_restricted_lock_speed(Bike* bike, float value);
void bike_set_restricted_lock_angle(Bike* bike, float value);

// Switches: the low bit of value; stop wheelies takes the low two bits.
void bike_set_steer_term(Bike* bike, int value);
void bike_set_stop_wheelies(Bike* bike, int mode);
void bike_set_front_antilock(Bike* bike, int value);
void bike_set_rear_antilock(Bike* bike, int value);
void bike_set_auto_shift(Bike* bike, int value);
void bike_set_auto_dab(Bike* bike, int value);
void bike_set_arcade(Bike* bike, int value);
// Stop Wheelies choices No, Yes, Front Only as flag bits.
extern const int g_stop_wheelies_bits[3];

// Setup.
void bike_set_sprockets(Bike* bike, float countershaft_offset, float rear_offset);
void bike_set_fork(Bike* bike, float compression, float rebound, float spring, float preload,
                   float oil_level);
void bike_set_shock(Bike* bike, float compression, float rebound, float spring, float preload);
void bike_set_rider_springs(Bike* bike, float vertical, float forward);
void bike_set_rider_damping(Bike* bike, float vertical, float forward);
// share of the rider's mass carried by the rider body, 0.33..0.5; the
// rest rides on the frame.
void bike_set_rider_mass_distribution(Bike* bike, float share);
void bike_set_autopilot_personality(Bike* bike, const char* name);
void bike_init_tuning(Bike* bike);

// The bike-setup settings in the units the setup pages show them.
struct BikeSetup {
  float leveling, roll_damping;
  float roll_limit_angle;  // degrees
  float roll_limit_factor, steering_damping, steering_strength, max_steering_force;
  int arcade;
  int front_brake, rear_brake;  // choice index, Antilock = 1
  int stop_wheelies;            // choice index No, Yes, Front Only
  int auto_shift, auto_dab;
  float direct_steering, slow_damping_speed, slow_damping_factor;
  float land_damping_falloff, land_damping_factor;
  float full_lock_speed, restricted_lock_speed;
  float restricted_lock;  // degrees
  float auto_clutch_rpms, brake_torque, rear_brake_torque;
  float max_dab_speed;  // mph
  float front_sprocket_adjustment, rear_sprocket_adjustment;  // teeth
  float fork_compression_adjustment, fork_rebound_adjustment, fork_spring_rate_adjustment,
      fork_preload_adjustment, fork_oil_level_adjustment;  // 0..100
  float shock_compression_adjustment, shock_rebound_adjustment, shock_spring_rate_adjustment,
      shock_preload_adjustment;  // 0..100
  float rider_yspring, rider_zspring, rider_ydamping, rider_zdamping;  // 0..100
  float rider_mass_distribution;
};
// The setup that gives a bike the tuning it was created with
// (bike_init_tuning), in the setup's units; kept beside it.
void bike_builtin_setup(BikeSetup* setup);
// Copies the rider's setup onto one bike; arcade stays off while the
// server forbids it (g_no_arcade).
void bike_apply_setup(Bike* bike, const BikeSetup* setup);

// Getters.
float bike_get_throttle(const Bike* bike);
float bike_get_clutch(const Bike* bike);
int bike_get_gear(const Bike* bike);
dBodyID bike_get_frame_body(const Bike* bike);
dBodyID bike_get_rider_body(const Bike* bike);
const char* bike_get_model_name(const Bike* bike);
const char* bike_get_engine_class(const Bike* bike);
const char* bike_get_number(const Bike* bike);
const char* bike_get_rider_texture_name(const Bike* bike);
const char* bike_get_head_texture_name(const Bike* bike);
const char* bike_get_bike_texture_name(const Bike* bike);
const char* bike_get_wheel_texture_name(const Bike* bike);
float bike_get_speed_mph(const Bike* bike);
float bike_get_max_rpm(const Bike* bike);
int bike_get_steer_term(const Bike* bike);
int bike_get_stop_wheelies(const Bike* bike);
int bike_get_front_antilock(const Bike* bike);
int bike_get_rear_antilock(const Bike* bike);
int bike_get_auto_shift(const Bike* bike);
int bike_get_auto_dab(const Bike* bike);
int bike_get_arcade(const Bike* bike);
float bike_get_leveling(const Bike* bike);
float bike_get_roll_damping(const Bike* bike);
float bike_get_roll_limit_angle(const Bike* bike);
float bike_get_roll_limit_factor(const Bike* bike);
float bike_get_steering_damping(const Bike* bike);
float bike_get_steering_strength(const Bike* bike);
float bike_get_max_steering_force(const Bike* bike);
float bike_get_direct_steering(const Bike* bike);
float bike_get_slow_damping_speed(const Bike* bike);
float bike_get_slow_damping_factor(const Bike* bike);

// Gate history.
int bike_get_gate_tick(const Bike* bike, int index);
int bike_attempt_spoiled(const Bike* bike);
// 1 once this rider has crossed a lap line after the leader finished;
// latches finished.
int bike_check_finished(Bike* bike);
