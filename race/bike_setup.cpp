#include "race/bike_setup.h"

#include "base/ui/settings.h"
#include "bike/bike.h"

namespace {

float value(const UiSlider& slider) { return static_cast<float>(slider.value); }

}  // namespace

void race_setup_from_settings(BikeSetup* setup) {
  setup->leveling = value(g_setting_leveling);
  setup->roll_damping = value(g_setting_roll_damping);
  setup->roll_limit_angle = value(g_setting_roll_limit_angle);
  setup->roll_limit_factor = value(g_setting_roll_limit_factor);
  setup->steering_damping = value(g_setting_steering_damping);
  setup->steering_strength = value(g_setting_steering_strength);
  setup->max_steering_force = value(g_setting_max_steering_force);
  setup->arcade = g_setting_arcade.current;
  setup->front_brake = g_setting_front_brake.current;
  setup->rear_brake = g_setting_rear_brake.current;
  setup->stop_wheelies = g_setting_stop_wheelies.current;
  setup->auto_shift = g_setting_auto_shift.current;
  setup->auto_dab = g_setting_auto_dab.current;
  setup->direct_steering = value(g_setting_direct_steering);
  setup->slow_damping_speed = value(g_setting_slow_damping_speed);
  setup->slow_damping_factor = value(g_setting_slow_damping_factor);
  setup->land_damping_falloff = value(g_setting_land_damping_falloff);
  setup->land_damping_factor = value(g_setting_land_damping_factor);
  setup->full_lock_speed = value(g_setting_full_lock_speed);
  setup->restricted_lock_speed = value(g_setting_restricted_lock_speed);
  setup->restricted_lock = value(g_setting_restricted_lock);
  setup->auto_clutch_rpms = value(g_setting_auto_clutch_rpms);
  setup->brake_torque = value(g_setting_brake_torque);
  setup->rear_brake_torque = value(g_setting_rear_brake_torque);
  setup->max_dab_speed = value(g_setting_max_dab_speed);
  setup->front_sprocket_adjustment = value(g_setting_front_sprocket_adjustment);
  setup->rear_sprocket_adjustment = value(g_setting_rear_sprocket_adjustment);
  setup->fork_compression_adjustment = value(g_setting_fork_compression_adjustment);
  setup->fork_rebound_adjustment = value(g_setting_fork_rebound_adjustment);
  setup->fork_spring_rate_adjustment = value(g_setting_fork_spring_rate_adjustment);
  setup->fork_preload_adjustment = value(g_setting_fork_preload_adjustment);
  setup->fork_oil_level_adjustment = value(g_setting_fork_oil_level_adjustment);
  setup->shock_compression_adjustment = value(g_setting_shock_compression_adjustment);
  setup->shock_rebound_adjustment = value(g_setting_shock_rebound_adjustment);
  setup->shock_spring_rate_adjustment = value(g_setting_shock_spring_rate_adjustment);
  setup->shock_preload_adjustment = value(g_setting_shock_preload_adjustment);
  setup->rider_yspring = value(g_setting_rider_yspring);
  setup->rider_zspring = value(g_setting_rider_zspring);
  setup->rider_ydamping = value(g_setting_rider_ydamping);
  setup->rider_zdamping = value(g_setting_rider_zdamping);
  setup->rider_mass_distribution = value(g_setting_rider_mass_distribution);
}
