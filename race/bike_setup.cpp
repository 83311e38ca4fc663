/*
 * Copies the bike setup between a BikeSetup and the settings records. Two tables pair each record
 * with the byte offset of its field, one for float sliders and one for int choices, and both copy
 * directions walk the same tables, so an entry added there is carried both ways. Keeping and
 * putting back bypass BikeSetup and save the records' own values by table position.
 */
#include "race/bike_setup.h"

#include <cstddef>

#include "base/ui/settings.h"
#include "bike/bike.h"

namespace {

struct SliderField {
  UiSlider* record;
  size_t offset;  // of the float in BikeSetup
};
struct ChoiceField {
  UiChoice* record;
  size_t offset;  // of the int in BikeSetup
};

// The setting and the field must share a name: SLIDER(leveling) becomes {&g_setting_leveling,
// offsetof(BikeSetup, leveling)}.
#define SLIDER(name) {&g_setting_##name, offsetof(BikeSetup, name)}
// The list must fill all SETUP_SLIDERS places: a shorter one still compiles but leaves null
// records at its end, which the loops below would dereference.
const SliderField SLIDERS[SETUP_SLIDERS] = {
    SLIDER(leveling), SLIDER(roll_damping), SLIDER(roll_limit_angle), SLIDER(roll_limit_factor),
    SLIDER(steering_damping), SLIDER(steering_strength), SLIDER(max_steering_force),
    SLIDER(direct_steering), SLIDER(slow_damping_speed), SLIDER(slow_damping_factor),
    SLIDER(land_damping_falloff), SLIDER(land_damping_factor), SLIDER(full_lock_speed),
    SLIDER(restricted_lock_speed), SLIDER(restricted_lock), SLIDER(auto_clutch_rpms),
    SLIDER(brake_torque), SLIDER(rear_brake_torque), SLIDER(max_dab_speed),
    SLIDER(front_sprocket_adjustment), SLIDER(rear_sprocket_adjustment),
    SLIDER(fork_compression_adjustment), SLIDER(fork_rebound_adjustment),
    SLIDER(fork_spring_rate_adjustment), SLIDER(fork_preload_adjustment),
    SLIDER(fork_oil_level_adjustment), SLIDER(shock_compression_adjustment),
    SLIDER(shock_rebound_adjustment), SLIDER(shock_spring_rate_adjustment),
    SLIDER(shock_preload_adjustment), SLIDER(rider_yspring), SLIDER(rider_zspring),
    SLIDER(rider_ydamping), SLIDER(rider_zdamping), SLIDER(rider_mass_distribution),
};
#undef SLIDER
#define CHOICE(name) {&g_setting_##name, offsetof(BikeSetup, name)}
const ChoiceField CHOICES[SETUP_CHOICES] = {
    CHOICE(arcade),       CHOICE(front_brake), CHOICE(rear_brake),
    CHOICE(stop_wheelies), CHOICE(auto_shift), CHOICE(auto_dab),
};
#undef CHOICE
// Every field of the setup is in one of the two lists.
static_assert(sizeof(BikeSetup) == sizeof(float) * SETUP_SLIDERS + sizeof(int) * SETUP_CHOICES);

// The offset counts bytes, hence the char pointer; the caller casts the result to the type its
// table stands for.
char* at(BikeSetup* setup, size_t offset) { return reinterpret_cast<char*>(setup) + offset; }
const char* at(const BikeSetup* setup, size_t offset) {
  return reinterpret_cast<const char*>(setup) + offset;
}

}  // namespace

// Slider values are narrowed from double to float on the way.
void race_setup_from_settings(BikeSetup* setup) {
  for (const SliderField& f : SLIDERS)
    *reinterpret_cast<float*>(at(setup, f.offset)) = static_cast<float>(f.record->value);
  for (const ChoiceField& f : CHOICES)
    *reinterpret_cast<int*>(at(setup, f.offset)) = f.record->current;
}

void race_setup_to_settings(const BikeSetup* setup) {
  for (const SliderField& f : SLIDERS)
    f.record->value = *reinterpret_cast<const float*>(at(setup, f.offset));
  for (const ChoiceField& f : CHOICES)
    f.record->current = *reinterpret_cast<const int*>(at(setup, f.offset));
}

// Kept as doubles, because a trip through BikeSetup would round them to float: 0.1 would come back
// as about 0.1000000015.
void race_setup_records_keep(SetupRecords* kept) {
  for (int i = 0; i < SETUP_SLIDERS; i++) kept->sliders[i] = SLIDERS[i].record->value;
  for (int i = 0; i < SETUP_CHOICES; i++) kept->choices[i] = CHOICES[i].record->current;
}

void race_setup_records_put(const SetupRecords* kept) {
  for (int i = 0; i < SETUP_SLIDERS; i++) SLIDERS[i].record->value = kept->sliders[i];
  for (int i = 0; i < SETUP_CHOICES; i++) CHOICES[i].record->current = kept->choices[i];
}
