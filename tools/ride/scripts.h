// The ride program's scripts by name: what a new user tries first, each
// riding as its name says through the bike's own setters.
#pragma once

#include <vector>

#include "tools/ride/ride.h"

// The built-in script called name ("rest", "accelerate", "turn-right",
// "turn-left", "brake") for every bike; false for another name.
bool ride_builtin_script(const char* name, std::vector<RideEvent>* events);
// Their names, then a null.
extern const char* const RIDE_BUILTIN_SCRIPTS[];
