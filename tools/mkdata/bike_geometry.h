// One description of the bike and its rider at rest, in the bike's rest
// frame (x right, y up, z back, feet): simple solids, each carried by one
// body. Every position comes from the game's own model row, so the data
// made from it (collision shapes now, meshes later) cannot drift from the
// physics. Every body rests with the identity rotation, so a point in a
// body's own coordinates is its rest position minus the body's.
#pragma once

#include <vector>

struct BikeModel;

enum BikeSolidKind {
  SOLID_TUBE,   // round, from end to end
  SOLID_DISC,   // a thin tube: brake discs, spoke discs
  SOLID_BOX,    // centre and three half-side vectors
  SOLID_TORUS,  // centre, axis, major and tube radius
  SOLID_BALL,
};

// What a solid is made of, for the drawing's colours.
enum BikeSolidMaterial {
  MATERIAL_FRAME,
  MATERIAL_METAL,
  MATERIAL_PLASTIC,
  MATERIAL_RUBBER,
  MATERIAL_SEAT,
  MATERIAL_RIDER,
  MATERIAL_HELMET
};

struct BikeSolid {
  const char* part;
  int body;  // BODY_FRAME ... BODY_RIDER
  BikeSolidKind kind;
  BikeSolidMaterial material;
  float a[3];        // tube and disc: first end; box, torus, ball: centre
  float b[3];        // tube and disc: second end; torus: unit axis
  float half[3][3];  // box: half sides
  float radius;      // tube, disc, ball; torus: major radius
  float tube;        // torus: tube radius
  int bone;          // the rider bone a limb follows, -1 for none
};

// One collision sphere in its body's own coordinates.
struct BikeSphere {
  float centre[3];
  float radius;
};

// The surface values every sphere of a shape file carries.
struct BikeSurface {
  float friction, stiffness, damping;
};

std::vector<BikeSolid> bike_geometry(const BikeModel* model);
// The lowest and highest rest-frame corners of a solid, and of all the
// solids a body carries.
void bike_solid_bounds(const BikeSolid& solid, float low[3], float high[3]);
void bike_body_bounds(const std::vector<BikeSolid>& solids, int body, float low[3], float high[3]);
// The rest position of a body from the model row.
void bike_body_rest_position(const BikeModel* model, int body, float out[3]);

// The collision spheres of a body, made from its solids; and the data name
// of its shape file and its surface.
std::vector<BikeSphere> bike_shape_spheres(const BikeModel* model, int body);
const char* bike_shape_name(const BikeModel* model, int body);
BikeSurface bike_shape_surface(int body);
