/*
 * Finds overlaps between spheres, sphere shapes, wheels and ground triangles, and answers each
 * with an ODE contact joint, a pair of penalty forces or a plain hit or miss. Shape against shape
 * or wheel goes through three stages: bounding spheres are compared, shape_place moves the spheres
 * into world coordinates, and the placed variant tests them one by one in collide_sphere_sphere.
 * Callers that enter at a placed variant must have done the placing themselves. Against the
 * ground, each sphere keeps only its deepest triangle contact. A null body stands for something
 * fixed, which takes no force and has no velocity.
 */
#include "bike/sphere_contact.h"

#include <algorithm>
#include <cstring>

#include "bike/bike.h"
#include "bike/body_vec.h"
#include "bike/contact_joint.h"
#include "bike/ground_cells.h"
#include "bike/shape.h"
#include "bike/torus.h"
#include "bike/wheel_contact.h"

namespace {

constexpr Vec3 UP = {0.0f, 1.0f, 0.0f};

// The point of the triangle's rim nearest to p: the first edge that p lies
// outside of and projects onto within its length, else the nearest vertex.
Vec3 rim_point(Vec3 p, const Vec3 tri[3], const Vec3 e[3], const bool outside[3]) {
  // Measured from tri[i], t is the fraction of the edge at which p projects: on an edge from x = 0
  // to x = 4, a p at x = 3 gives 0.75, and one at x = 5 gives 1.25 and is left to another edge or
  // a vertex.
  for (int i = 0; i < 3; i++) {
    if (!outside[i]) continue;
    float t = dot(p - tri[i], e[i]) / dot(e[i], e[i]);
    if (t >= 0.0f && t <= 1.0f) return tri[i] + e[i] * t;
  }
  int nearest = 0;
  float best = dot(p - tri[0], p - tri[0]);
  for (int j = 1; j < 3; j++) {
    float d2 = dot(p - tri[j], p - tri[j]);
    if (d2 < best) nearest = j, best = d2;
  }
  return tri[nearest];
}

}  // namespace

// Returns the penetration depth. Zero or less means no contact, and then point and normal may or
// may not have been written, so the caller must test the depth before using them. The winding of
// the triangle sets which side the face normal points to.
float collide_sphere_triangle(Vec3* point, Vec3* normal, Vec3 centre, float radius,
                              const Vec3 tri[3]) {
  Vec3 n = cross(tri[1] - tri[0], tri[2] - tri[0]);
  Vec3 e[3] = {tri[1] - tri[0], tri[2] - tri[1], tri[0] - tri[2]};
  bool outside[3];
  // The cross product of an edge with n lies in the triangle's plane and points away from its
  // inside, whichever way the triangle is wound. A centre exactly on an edge counts as inside.
  for (int i = 0; i < 3; i++) outside[i] = dot(centre - tri[i], cross(e[i], n)) > 0.0f;
  Vec3 face = n * (1.0f / length(n));
  if (outside[0] || outside[1] || outside[2]) {
    Vec3 away = centre - rim_point(centre, tri, e, outside);
    float dist = length(away);
    // A centre on the rim itself (rounding put it outside) takes the face.
    *normal = dist > 0.0f ? away * (1.0f / dist) : face;
    *point = centre - *normal * radius;
    return radius - dist;
  }
  float depth = radius - dot(face, centre - tri[0]);
  // The depth grows as the centre sinks: with radius 1, a centre 0.5 above the plane gives 0.5 and
  // one 1 below it gives 2, the last to be pushed along the face normal. At 1.5 below, the depth
  // is 2.5 and the upward push takes over.
  if (depth <= 2.0f * radius) {
    *normal = face;
    *point = centre - face * radius;
    return depth;
  }
  // More than a radius below the plane: pushed straight up while within
  // the triangle's vertical prism.
  for (int i = 0; i < 3; i++)
    if (dot(centre - tri[i], cross(e[i], UP)) > 0.0f) return 0.0f;
  *normal = UP;
  *point = centre - UP * radius;
  // This depth is still measured along the face normal, although the push goes straight up.
  return depth;
}

namespace {

// Largest penalty force in either direction, so a deep or fast overlap cannot throw a body with an
// unbounded push.
constexpr float PENALTY_LIMIT = 1000.0f;
// Room for the list of near spheres kept on the stack in collide_placed_shapes; a longer list
// falls back to pairing all spheres.
constexpr int NEAR_SPHERES = 64;
// The wheel's tube meeting a shape, taken as a sphere.
constexpr float TUBE_FRICTION = 1.0f, TUBE_KP = 25000.0f, TUBE_KD = 2500.0f;

// A fixed side counts as standing still, so the closing speed is then the other body's alone.
Vec3 velocity_at(dBodyID body, Vec3 p) {
  if (!body) return {0, 0, 0};
  dVector3 v;
  dBodyGetPointVel(body, p.x, p.y, p.z, v);
  return {(float)v[0], (float)v[1], (float)v[2]};
}

// Whether a point lies within reach of a centre, with a little slack for
// rounding: a far test that never turns away an overlap.
bool near(Vec3 p, Vec3 centre, float reach) {
  Vec3 d = p - centre;
  float r = reach + 1e-4f;
  return dot(d, d) < r * r;
}

void push_at(dBodyID body, Vec3 force, Vec3 at) {
  if (body && dBodyIsEnabled(body))
    dBodyAddForceAtPos(body, force.x, force.y, force.z, at.x, at.y, at.z);
}

bool shapes_reach(const Shape* a, const float position_a[3], const Shape* b,
                 const float position_b[3]) {
  return spheres_reach(vec3_load(position_a), a->radius, vec3_load(position_b), b->radius);
}

bool shape_reaches_wheel(const Shape* shape, const float position[3], const WheelContact* wheel,
                        Vec3 centre) {
  return spheres_reach(vec3_load(position), shape->radius, centre,
                       wheel->tube_radius + wheel->major_radius);
}

// The deepest contact of the sphere with the ground triangles, or with
// first set the first found; 0 when none.
float sphere_terrain_deepest(const Terrain* terrain, Vec3 centre, float radius, bool first,
                             Vec3* point, Vec3* normal) {
  CellRange cells;
  if (!ground_cell_range(terrain, centre, radius, &cells)) return 0;
  float best = 0.0f;
  for (int j = cells.z0; j < cells.z1; j++)
    for (int i = cells.x0; i < cells.x1; i++) {
      // The cell range is a rectangle around the sphere, so each cell is checked again before its
      // triangles are built.
      if (!ground_cell_within(terrain, i, j, centre, radius)) continue;
      Vec3 tri[2][3];
      ground_cell_triangles(terrain, i, j, tri);
      for (auto& t : tri) {
        Vec3 p, n;
        float d = collide_sphere_triangle(&p, &n, centre, radius, t);
        // Starting from 0 with a strict comparison drops separated triangles, whose depth is
        // negative, and leaves point and normal unwritten when nothing is hit. Of equal depths the
        // first found stays.
        if (d > best) best = d, *point = p, *normal = n;
        if (first && best > 0.0f) return best;
      }
    }
  return best;
}

}  // namespace

int sphere_touches_terrain(const Terrain* terrain, Vec3 centre, float radius) {
  Vec3 point, normal;
  // Any overlap answers the question, so the search stops at the first triangle hit.
  return sphere_terrain_deepest(terrain, centre, radius, true, &point, &normal) > 0.0f;
}

// On a miss returns 0 and leaves all three outputs as they were.
int collide_sphere_terrain(const Terrain* terrain, Vec3 centre, float radius, Vec3* point,
                           Vec3* normal, float* depth) {
  Vec3 best_point = {}, best_normal = {};
  const float best = sphere_terrain_deepest(terrain, centre, radius, false, &best_point, &best_normal);
  if (best == 0.0f) return 0;
  *point = best_point;
  *normal = ground_normal_repair(best_normal);
  *depth = best;
  return 1;
}

int collide_sphere_terrain_dir(const Terrain* terrain, Vec3 centre, float radius, float mu,
                               float mu2, Vec3 direction, dBodyID body) {
  Vec3 point, normal;
  float depth;
  if (!collide_sphere_terrain(terrain, centre, radius, &point, &normal, &depth)) return 0;
  // Without a body there is nothing to attach a joint to, and the call serves as a test.
  if (!body) return 1;
  dContact contact;
  contact_ground_dir(&contact, point, normal, depth, mu, mu2, direction);
  contact_joint_make(&contact, body, nullptr);
  return 1;
}

// The normal runs from a to b. The record, when given, is filled in every mode, including the
// plain test, but not when both bodies are null: that case returns a hit before any contact is
// worked out.
int collide_sphere_sphere(const ShapeSphere* a, dBodyID body_a, const ShapeSphere* b,
                          dBodyID body_b, int mode, ContactRecord* record) {
  // Touching is not enough; NaN never hits.
  if (!spheres_reach(vec3_load(a->centre), a->radius, vec3_load(b->centre), b->radius)) return 0;
  Vec3 ca = vec3_load(a->centre), d = vec3_load(b->centre) - ca;
  float reach = a->radius + b->radius;
  if (!body_a && !body_b) return 1;
  float dist = length(d);
  Vec3 normal, point;
  float depth;
  if (dist > 0.0f) {
    normal = d * (1.0f / dist);
    depth = reach - dist;
    // The point lies halfway through the overlap. Two spheres of radius 1 whose centres are 1.5
    // apart have depth 0.5, and the point is 0.75 from a, midway between b's surface at 0.5 and
    // a's at 1.
    point = ca + d * ((a->radius - depth / 2.0f) / dist);
  } else {
    // Coincident centres have no direction of their own: push b up.
    normal = {0.0f, 1.0f, 0.0f};
    depth = reach;
    point = ca;
  }
  if (record) {
    vec3_store(record->point, point);
    vec3_store(record->velocity, velocity_at(body_a, point));
    vec3_store(record->normal, normal);
    record->depth = depth;
    memset(&record->feedback, 0, sizeof record->feedback);
  }
  if (mode == COLLIDE_TEST) return 1;
  // The weaker value of each pair governs: friction 1.0 against 0.6 gives 0.6.
  float mu = std::min(a->friction, b->friction);
  float kp = std::min(a->stiffness, b->stiffness), kd = std::min(a->damping, b->damping);
  if (mode == COLLIDE_JOINT) {
    dContact contact;
    // ODE takes the contact normal as pointing into the joint's first body, so b, toward which the
    // normal runs, is passed first. Swapping the two would pull the spheres together.
    if (contact_sphere_pair(&contact, point, normal, depth, mu, kp, kd))
      contact_joint_make(&contact, body_b, body_a);
    return 1;
  }
  // Positive along the normal when the two approach, so damping adds to the spring. With kp 25000
  // and kd 2500, a depth of 0.02 closing at 0.1 gives 500 + 250 = 750; a depth of 0.05 alone gives
  // 1250 and is cut to 1000.
  Vec3 closing = velocity_at(body_a, point) - velocity_at(body_b, point);
  float force = dot(closing, normal) * kd + depth * kp;
  force = std::clamp(force, -PENALTY_LIMIT, PENALTY_LIMIT);
  push_at(body_b, normal * force, point);
  push_at(body_a, normal * -force, point);
  return 1;
}

// The matrix is row-major, three to a row. An instance's centres are worked out afresh from its
// cached source, so repeated placing never adds up rounding errors, and the source must outlive
// the instance.
void shape_place(Shape* shape, const float position[3], const float m[9]) {
  const Shape* source = shape->source ? shape->source : shape;
  if (source == shape) return;  // a cached shape is never moved
  for (int k = 0; k < shape->count; k++) {
    const float* c = source->spheres[k].centre;
    float* w = shape->spheres[k].centre;
    for (int row = 0; row < 3; row++)
      w[row] = m[3 * row] * c[0] + m[3 * row + 1] * c[1] + m[3 * row + 2] * c[2] + position[row];
  }
}

int collide_shape_shape(Shape* a, dBodyID body_a, const float position_a[3],
                        const float rotation_a[9], Shape* b, dBodyID body_b,
                        const float position_b[3], const float rotation_b[9], int mode) {
  // The bounding radius holds for any rotation, so this test needs no placing. When it fails, both
  // shapes keep the sphere positions of their last placing.
  if (!shapes_reach(a, position_a, b, position_b)) return 0;
  shape_place(a, position_a, rotation_a);
  shape_place(b, position_b, rotation_b);
  return collide_placed_shapes(a, body_a, position_a, b, body_b, position_b, mode);
}

int collide_placed_shapes(Shape* a, dBodyID body_a, const float position_a[3], Shape* b,
                          dBodyID body_b, const float position_b[3], int mode) {
  // Each side's spheres all lie within its bounding radius of its position,
  // so only spheres that reach into the other's bounding sphere are paired
  // (in the same order as all of them would be).
  Vec3 centre_a = vec3_load(position_a), centre_b = vec3_load(position_b);
  int near_b[NEAR_SPHERES], count_b = 0;
  for (int j = 0; j < b->count; j++) {
    // Checked before the next sphere is looked at, so exactly 64 near spheres still use the list
    // if the 64th is b's last sphere.
    if (count_b == NEAR_SPHERES) {
      count_b = -1;  // too many to list: pair them all
      break;
    }
    if (near(vec3_load(b->spheres[j].centre), centre_a, b->spheres[j].radius + a->radius))
      near_b[count_b++] = j;
  }
  if (count_b == 0) return 0;
  int hit = 0;
  for (int i = 0; i < a->count; i++) {
    if (!near(vec3_load(a->spheres[i].centre), centre_b, a->spheres[i].radius + b->radius))
      continue;
    int n = count_b < 0 ? b->count : count_b;
    const ShapeSphere& sa = a->spheres[i];
    Vec3 ca = vec3_load(sa.centre);
    for (int k = 0; k < n; k++) {
      const ShapeSphere& sb = b->spheres[count_b < 0 ? k : near_b[k]];
      // Most pairs are apart: their test is collide_sphere_sphere's first.
      if (!spheres_reach(ca, sa.radius, vec3_load(sb.centre), sb.radius)) continue;
      // Every overlapping pair is handled, not just the first, since each one adds its own joint
      // or force.
      hit |= collide_sphere_sphere(&sa, body_a, &sb, body_b, mode, nullptr);
    }
  }
  return hit;
}

int collide_shape_wheel(Shape* shape, dBodyID body, const float position[3],
                        const float rotation[9], WheelContact* wheel, int mode) {
  Vec3 c = body_position(wheel->body);
  if (!shape_reaches_wheel(shape, position, wheel, c)) return 0;
  Vec3 axle = wheel_world_axle(wheel, c);
  shape_place(shape, position, rotation);
  return collide_placed_shape_wheel(shape, body, wheel, c, axle, mode);
}

// Each shape sphere meets a tube-sized sphere set at the nearest point of the wheel's centre
// circle, so a contact is found without a full torus test. The wheel needs a body, because without
// one the local record could stay unfilled.
int collide_placed_shape_wheel(Shape* shape, dBodyID body, WheelContact* wheel, Vec3 c,
                               Vec3 axle, int mode) {
  float big_r = wheel->major_radius, small_r = wheel->tube_radius;
  int hit = 0;
  ContactRecord best, local;
  best.depth = 0.0f;
  for (int k = 0; k < shape->count; k++) {
    Vec3 centre = vec3_load(shape->spheres[k].centre);
    if (!near(centre, c, small_r + big_r + shape->spheres[k].radius)) continue;
    Vec3 q = circle_closest_point(c, axle, big_r, centre);
    ShapeSphere tube = {{q.x, q.y, q.z}, small_r, TUBE_FRICTION, TUBE_KP, TUBE_KD};
    if (!collide_sphere_sphere(&tube, wheel->body, &shape->spheres[k], body, mode, &local))
      continue;
    hit = 1;
    if (local.depth > best.depth) best = local;
  }
  // Only the deepest contact of this shape is kept, and only while the wheel has none recorded: an
  // earlier contact stays even if this one is deeper.
  if (best.depth > 0.0f && wheel->contact.depth == 0.0f) wheel->contact = best;
  return hit;
}

int collide_shape_terrain(Shape* shape, dBodyID body, const float position[3],
                          const float rotation[9], const Terrain* terrain) {
  shape_place(shape, position, rotation);
  // The ground under the whole shape, once: most of a bike's spheres stand
  // clear above it, and their own cell searches would find nothing.
  float x_lo = INFINITY, z_lo = INFINITY, x_hi = -INFINITY, z_hi = -INFINITY;
  for (int k = 0; k < shape->count; k++) {
    const ShapeSphere& sphere = shape->spheres[k];
    x_lo = std::min(x_lo, sphere.centre[0] - sphere.radius);
    x_hi = std::max(x_hi, sphere.centre[0] + sphere.radius);
    z_lo = std::min(z_lo, sphere.centre[2] - sphere.radius);
    z_hi = std::max(z_hi, sphere.centre[2] + sphere.radius);
  }
  // A shape with no spheres would hand over a box of reversed infinities, so the ground is not
  // asked; the loop below then has nothing to do.
  float highest = shape->count ? ground_highest(terrain, x_lo, z_lo, x_hi, z_hi) : INFINITY;
  int hit = 0;
  for (int k = 0; k < shape->count; k++) {
    const ShapeSphere& sphere = shape->spheres[k];
    if (g_collide_early_outs && ground_clear_below(sphere.centre[1], sphere.radius, highest))
      continue;
    Vec3 point, normal;
    float depth;
    if (!collide_sphere_terrain(terrain, vec3_load(sphere.centre), sphere.radius, &point,
                                &normal, &depth))
      continue;
    // The hit counts even when no joint is made, so a shape without a body can be tested against
    // the ground.
    hit = 1;
    dContact contact;
    if (body && contact_shape_ground(&contact, point, normal, depth, sphere.friction))
      contact_joint_make(&contact, body, nullptr);
  }
  return hit;
}
