// The rider's bike setup as the settings hold it, for race start, the
// console's "readsetup" and the Bike Setup pages.
#pragma once

struct BikeSetup;

// Fills every field from the bike-setup settings.
void race_setup_from_settings(BikeSetup* setup);
