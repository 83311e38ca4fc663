// Drawing one bike with its rider in the current GL view: the six rigid
// parts at their body poses, the skinned rider and his plate, the head,
// the number plates and an additive reflection pass; with GLSL programs
// each texture's normal and specular maps pick the program.
//
// Drawing never writes body state: the bars lean poses a local copy of
// the rider body, which the pose code and the rider's matrices read.
#pragma once

#include <ode/ode.h>

#include "bike/rider.h"

struct Bike;

// View modes: seen from outside; the viewer's own bike in the first-person
// view with the rider hidden; the same with the rider drawn.
enum BikeViewMode { VIEW_OUTSIDE = 0, VIEW_FIRST_PERSON_HIDDEN = 1, VIEW_FIRST_PERSON = 2 };

void bikedraw_draw(Bike* bike, int view_mode, const float* eye);

// The lit pass's texture set: the base texture on unit 0 always; with
// GLSL programs the normal map on unit 1 and, with both maps, the specular
// map on unit 2 (units without a map off), and the program the maps call
// for: norm_spec_lit, norm_lit or lit.
void bikedraw_bind_texture_set(int base, int normal, int specular);
// The reflection pass's binding: with GLSL programs the normal map on unit
// 1 (or off), unit 0 active, and norm_env or env.
void bikedraw_bind_environment(int normal);

// Pushes the GL matrix, translates to the body's position and multiplies
// by its rotation; returns both (rotation row by row) for the level of
// detail.
void bikedraw_push_body_matrix(dBodyID body, float position[3], float rotation[9]);

// The rider body as drawn: the physics body, leaned toward the bars when
// the shoulders come within 1.25 ft of the grips, pivoting about the left
// hip. Returns the lean f (0 when none).
float bikedraw_leaned_rider(const Bike* bike, RiderBody* out);
// The nine bones in the rider model's coordinates for a (leaned) rider
// body: origins R^T (o - p) and rotations given row by row as R^T e0,
// R^T e1, R^T e2, as model_draw takes them.
void bikedraw_rider_bones(const Bike* bike, const RiderBody* rider, float origins[][3],
                          float rotations[][9]);
