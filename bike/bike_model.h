// The built-in bike models: one row per model, compiled into the program.
// A bike copies its row at creation and reads every model value from the
// copy; the setup menus read rows by name for their workshop units.
// Positions are in the bike's rest frame (x right, y up, z backward), in
// feet; masses in slugs.
#pragma once

constexpr int BIKE_MODEL_COUNT = 33;
constexpr int TORQUE_POINTS = 50;  // one point per 500 rpm from 0
constexpr int GEAR_COUNT = 6;

// Skeleton points of rider_points, in this order.
enum RiderPoint {
  RIDER_HEAD,
  RIDER_LEFT_SHOULDER,
  RIDER_RIGHT_SHOULDER,
  RIDER_LEFT_HIP,
  RIDER_RIGHT_HIP,
  RIDER_LEFT_GRIP,
  RIDER_RIGHT_GRIP,
  RIDER_LEFT_PEG,
  RIDER_RIGHT_PEG,
  RIDER_POINT_COUNT
};
// rider_lengths, in this order.
enum RiderLength { RIDER_UPPER_ARM, RIDER_FOREARM, RIDER_THIGH, RIDER_SHIN };

struct WheelSpec {
  float pos[3];
  float major_radius;  // hub centre to the tyre tube's centre
  float tube_radius;
  float tyre_mass;     // rim and tyre
  float hub_radius;
  float hub_mass;
};

struct BikeModel {
  const char* name;
  const char* engine_class;  // "450f", "250", "250f", "125" or "50"
  WheelSpec front_wheel_spec;
  WheelSpec rear_wheel_spec;
  float frame_pos[3];
  float frame_mass;  // without the rider
  float frame_size[3];
  float steering_pos[3];  // also the steering hinge's anchor
  float swingarm_pos[3];
  float swingarm_pivot[3];
  float fork_lower_pos[3];  // steering_pos - fork_lower_pos: steering axis
  float fork_leg_spacing;
  float fork_length;
  float fork_mass;  // of the steering body and again of the fork lower
  float fork_spring_range[2];
  float fork_preload_range[2];
  float fork_oil_range[2];
  float fork_compression;
  float fork_rebound;
  float fork_travel;
  float swingarm_mass;  // of each of its two boxes
  float shock_spring_range[2];
  float shock_preload_range[2];
  float shock_compression;
  float shock_rebound;
  float rear_travel;  // radians
  float shock_leverage[2];
  float primary_ratio;
  float countershaft_teeth;
  float rear_sprocket_teeth;
  float gear_ratios[GEAR_COUNT];  // not above 0: the model lacks that gear
  float engine_inertia;
  float crank_coupling[2];
  float torque_closed[TORQUE_POINTS];
  float torque_open[TORQUE_POINTS];
  float shift_down_rpm;
  float shift_up_rpm;
  float max_rpm;
  float rider_slide_axis[3];
  float rider_pos[3];
  float rider_slide_min, rider_slide_max;
  float rider_mass;
  // Data names of the graphics, in this order.
  const char* frame_model_name;
  const char* frame_shape_name;
  const char* bike_texture_name;
  const char* fork_upper_model_name;
  const char* fork_upper_shape_name;
  const char* fork_lower_model_name;
  const char* fork_lower_shape_name;
  const char* swingarm_model_name;
  const char* swingarm_shape_name;
  const char* front_wheel_model_name;
  const char* front_wheel_shape_name;
  const char* rear_wheel_model_name;
  const char* rear_wheel_shape_name;
  const char* wheel_texture_name;
  const char* head_model_name;
  const char* head_texture_name;
  const char* rider_model_name;
  const char* rider_fp_model_name;  // first-person rider body
  const char* rider_shape_name;
  const char* rider_texture_name;
  const char* side_plates_model_name;
  const char* front_plate_model_name;
  const char* rider_plate_model_name;
  // Left points have negative x; each point is in the coordinates of the
  // body that carries it (rider, steering or frame).
  float rider_points[RIDER_POINT_COUNT][3];
  float rider_lengths[4];
  const float (*rider_bind_points)[3];  // the rider model's nine bone rest points
};

// The rows in table order, then a null entry.
extern const BikeModel* const g_bike_models[BIKE_MODEL_COUNT + 1];

// The first row named exactly name, or null.
const BikeModel* bike_model_find(const char* name);
// The row a new bike is built from: the exact name, else the first row
// whose name contains "125" when name does, else the first containing
// "250f", else the first row; a fallback is told to the player.
const BikeModel* bike_model_for_bike(const char* name);

// Setup values in workshop units at slider position x (clamped to 0..1).
float bike_model_fork_spring_display(const BikeModel* model, float x);   // kgf/mm per leg
float bike_model_fork_preload_display(const BikeModel* model, float x);  // mm
float bike_model_fork_oil_display(const BikeModel* model, float x);      // mm
float bike_model_shock_spring_display(const BikeModel* model, float x);  // kgf/mm
float bike_model_shock_preload_display(const BikeModel* model, float x); // mm
float bike_model_countershaft_teeth(const BikeModel* model);
float bike_model_rear_sprocket_teeth(const BikeModel* model);
