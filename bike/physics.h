// The one physics world that every bike lives in, and the joint group that
// collects each step's contacts and springs until the tick empties it.
#pragma once

#include <ode/ode.h>

extern dWorldID g_world;
extern dJointGroupID g_contact_group;

// Starts ODE, makes the world with gravity (0, -32, 0) and the contact
// group, and routes ODE's error, debug and message texts into the log.
// The world steps on physics_machine_threads() threads (our own pool,
// islands side by side, one island on one thread) whenever enough bikes
// ride (PHYSICS_POOL_MIN_BIKES). 0 when ODE could not start.
int physics_create();
// Removes the pool and joins its threads, then destroys the group and the
// world and closes ODE; safe when never made.
void physics_destroy();

// Below this many bikes the hand-offs cost more than the islands save.
constexpr int PHYSICS_POOL_MIN_BIKES = 40;

// The machine's cores, at most where more threads stop paying.
int physics_machine_threads();
// Between steps: 1 steps on the calling thread alone. The count never
// changes a bit of the result. 0 without a world or when the threads could
// not start (then one thread). Fewer bikes than min_bikes step on the
// calling thread.
int physics_set_threads(int threads, int min_bikes = PHYSICS_POOL_MIN_BIKES);
int physics_threads();
// The threads that this tick's step, and the collision pass before it, may
// share: physics_threads(), or 1 while fewer bikes ride than the pool needs.
int physics_pass_threads();
