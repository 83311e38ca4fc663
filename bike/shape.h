// Collision shapes: sets of spheres read from ".shp" files, loaded once per
// file name into a cache and copied for every object that collides.
#pragma once

#include <cstddef>

// Centre in the owning body's coordinates in a cached shape; in an instance
// the world position of its last collision.
struct ShapeSphere {
  float centre[3];
  float radius;
  float friction;   // Coulomb coefficient of this sphere's contacts
  float stiffness;  // spring constant kp, force per foot of penetration
  float damping;    // damping constant kd, force per foot per second
};

// One block: this record, the spheres right after it, then the name.
struct Shape {
  char* name;
  int count;
  ShapeSphere* spheres;
  Shape* source;  // null for a cached shape; the cached shape for an instance
  float radius;   // largest |centre| + radius over the spheres, 0 for none
};

// A file asking for more spheres than this is damaged or hostile.
constexpr int SHAPE_MAX_SPHERES = 65536;

// The cached shape of that file, read on first use; null when the file is
// missing or unreadable. A failure is not remembered.
Shape* shape_load(const char* name);
// A private copy of the cached shape, freed by its owner with free().
Shape* shape_instance(const char* name);
const char* shape_name(const Shape* shape);
float shape_radius(const Shape* shape);

// Frees every cached shape and forgets the cache.
void shape_reset_for_test();
