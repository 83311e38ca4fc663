// The one physics world that every bike lives in, and the joint group that
// collects each step's contacts and springs until the tick empties it.
#pragma once

#include <ode/ode.h>

extern dWorldID g_world;
extern dJointGroupID g_contact_group;

// Starts ODE, makes the world with gravity (0, -32, 0) and the contact
// group, and routes ODE's error, debug and message texts into the log.
// 0 when ODE could not start.
int physics_create();
// Destroys the group and the world and closes ODE; safe when never made.
void physics_destroy();
