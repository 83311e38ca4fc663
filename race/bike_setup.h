// The rider's bike setup as the settings hold it, for race start, the
// console's "readsetup" and the Bike Setup pages.
#pragma once

struct BikeSetup;

// The setup's sliders and choices.
constexpr int SETUP_SLIDERS = 35;
constexpr int SETUP_CHOICES = 6;
// The setup records' values as they are, to be put back exactly.
struct SetupRecords {
  double sliders[SETUP_SLIDERS];
  int choices[SETUP_CHOICES];
};

// Fills every field from the bike-setup settings.
void race_setup_from_settings(BikeSetup* setup);
// Sets the bike-setup settings to the setup, as they are (no clamps).
void race_setup_to_settings(const BikeSetup* setup);
void race_setup_records_keep(SetupRecords* kept);
void race_setup_records_put(const SetupRecords* kept);
