#include "bike/wheel_contact.h"

#include <algorithm>

#include <ode/ode.h>

#include "bike/bike.h"
#include "bike/body_vec.h"
#include "bike/contact_joint.h"
#include "bike/ground_cells.h"
#include "bike/torus.h"
#include "world/terrain.h"

namespace {

constexpr float SLIP_DIRECTION_MIN = 0.0009765625f;  // 2^-10
// Below this ground speed (ft/s) the drag falls off in proportion.
constexpr float DRAG_FULL_SPEED = 1.0f;

// Triangles left for the nearest-feature search. Each is searched only when
// r minus a least distance the tube's centre circle (or the wheel's disc)
// can have from it could beat the deepest contact: the centre's distance
// from the triangle less R, or the triangle's distance from the wheel plane.
constexpr int MAX_PENDING = 64;
constexpr float BOUND_SLACK = 1e-4f;
// Wider than the rounding of the search's distances far from the origin.
constexpr float PLANE_BOUND_SLACK = 1e-3f;
struct Pending {
  int order;
  Vec3 tri[3];
};

// How far the triangle lies off the plane through c across the unit axle:
// 0 when it reaches across.
float off_wheel_plane(const Vec3 tri[3], Vec3 c, Vec3 unit_axle) {
  float s0 = dot(tri[0] - c, unit_axle), s1 = dot(tri[1] - c, unit_axle);
  float s2 = dot(tri[2] - c, unit_axle);
  if (s0 > 0.0f && s1 > 0.0f && s2 > 0.0f) return std::min(s0, std::min(s1, s2));
  if (s0 < 0.0f && s1 < 0.0f && s2 < 0.0f) return -std::max(s0, std::max(s1, s2));
  return 0.0f;
}

// The deepest contact so far; of equal depths the first in search order.
struct Deepest {
  float depth = 0.0f;
  int order = 0;
  Vec3 point = {}, normal = {};
  void offer(float d, int at, Vec3 p, Vec3 n) {
    if (!(d > 0.0f) || d < depth || (d == depth && at > order)) return;
    depth = d, order = at, point = p, normal = n;
  }
};

struct WheelPose {
  Vec3 centre, axle;
};

WheelPose wheel_pose(const WheelContact* wheel) {
  Vec3 c = body_position(wheel->body);
  return {c, wheel_world_axle(wheel, c)};
}

void write_contact(Vec3 point, Vec3 normal, float depth, float out_point[3],
                   float out_normal[3], float* out_depth) {
  vec3_store(out_point, point);
  vec3_store(out_normal, ground_normal_repair(normal));
  *out_depth = depth;
}

// Offset of the k-th cell visited of n, from the middle outward.
int middle_out(int n, int k) {
  int mid = (n - 1) >> 1;
  return (k & 1) ? mid + 1 + (k >> 1) : mid - (k >> 1);
}

// Clamped in float before any conversion; NaN gives 0.
float tile_coordinate(float v, float top) { return v >= 0.0f ? (v <= top ? v : top) : 0.0f; }

// The friction curve at a slip speed, interpolated in squared speed.
float tile_friction(const TileInfo* tile, float speed2) {
  const FrictionPoint* f = tile->friction;
  int i = 0;
  while (i < TILE_POINTS && f[i].speed != 0.0f && !(f[i].speed * f[i].speed > speed2)) i++;
  if (i == 0) return f[0].coefficient;
  if (i < TILE_POINTS && f[i].speed != 0.0f) {
    float lo = f[i - 1].speed * f[i - 1].speed, hi = f[i].speed * f[i].speed;
    float t = std::clamp((speed2 - lo) / (hi - lo), 0.0f, 1.0f);
    return f[i - 1].coefficient + t * (f[i].coefficient - f[i - 1].coefficient);
  }
  return f[i - 1].coefficient;
}

// Rolling drag at a ground speed and the tube's compression ratio.
float tile_drag(const TileInfo* tile, float speed, float ratio) {
  const RollPoint* r = tile->roll_resist;
  int j = 0;
  while (j < TILE_POINTS && r[j].speed != 0.0f && !(r[j].speed > speed)) j++;
  float a, b;
  if (j == 0) {
    a = r[0].a, b = r[0].b;
  } else if (j < TILE_POINTS && r[j].speed != 0.0f) {
    float t = std::clamp((speed - r[j - 1].speed) / (r[j].speed - r[j - 1].speed), 0.0f, 1.0f);
    a = r[j - 1].a + t * (r[j].a - r[j - 1].a);
    b = r[j - 1].b + t * (r[j].b - r[j - 1].b);
  } else {
    a = r[j - 1].a, b = r[j - 1].b;
  }
  return a + (b - a) * ratio;
}

float compression(const WheelContact* wheel) {
  return std::min(1.0f, wheel->contact.depth / wheel->tube_radius);
}

void add_rolling_drag(dBodyID body, Vec3 normal, const TileInfo* tile, float ratio) {
  const dReal* lv = dBodyGetLinearVel(body);
  Vec3 v = {(float)lv[0], (float)lv[1], (float)lv[2]};
  Vec3 ground = v - normal * dot(v, normal);
  float speed = length(ground);
  float drag = tile_drag(tile, speed, ratio);
  if (speed > DRAG_FULL_SPEED) ground = ground * (1.0f / speed);
  dBodyAddForce(body, -drag * ground.x, -drag * ground.y, -drag * ground.z);
}

}  // namespace

Vec3 wheel_world_axle(const WheelContact* wheel, Vec3 centre) {
  return body_point(wheel->body, vec3_load(wheel->axle)) - centre;
}

int collide_wheel_terrain(const Terrain* terrain, const WheelContact* wheel, float point[3],
                          float normal[3], float* depth) {
  WheelPose w = wheel_pose(wheel);
  float big_r = wheel->major_radius, small_r = wheel->tube_radius;
  CellRange cells;
  if (!vec3_finite(w.axle) || !ground_cell_range(terrain, w.centre, big_r + small_r, &cells))
    return 0;
  // The cheap cases first; triangles only the nearest-feature search can
  // decide wait, and are searched only when they could beat the deepest.
  // Every comparison keeps the search order's first of equal depths, so
  // the result is that of visiting each triangle in turn.
  Deepest best;
  Pending pending[MAX_PENDING];
  int waiting = 0, order = 0;
  for (int j = cells.z0; j < cells.z1; j++)
    for (int i = cells.x0; i < cells.x1; i++) {
      if (!ground_cell_within(terrain, i, j, w.centre, big_r + small_r)) {
        order += 2;
        continue;
      }
      Vec3 tri[2][3];
      ground_cell_triangles(terrain, i, j, tri);
      for (int k = 0; k < 2; k++, order++) {
        Vec3 p, n;
        float d;
        if (torus_triangle_cases(&d, &p, &n, w.centre, w.axle, big_r, small_r, tri[k])) {
          best.offer(d, order, p, n);
        } else if (waiting < MAX_PENDING) {
          pending[waiting++] = {order, {tri[k][0], tri[k][1], tri[k][2]}};
        } else {
          d = torus_triangle_depth(&p, &n, w.centre, w.axle, big_r, small_r, tri[k]);
          best.offer(d, order, p, n);
        }
      }
    }
  float axle_length = length(w.axle);
  bool plane_bound = g_collide_early_outs && axle_length > 0.0f && std::isfinite(axle_length);
  Vec3 unit_axle = w.axle * (1.0f / axle_length);
  for (int q = 0; q < waiting; q++) {
    const Pending& e = pending[q];
    if (plane_bound &&
        small_r - off_wheel_plane(e.tri, w.centre, unit_axle) + PLANE_BOUND_SLACK < best.depth)
      continue;
    float reach = point_triangle_distance(w.centre, e.tri) - big_r;
    if (g_collide_early_outs && small_r - reach + BOUND_SLACK < best.depth) continue;
    // The cheap cases failed on it: its depth is the fallback's.
    Vec3 p, n, normal_up = cross(e.tri[1] - e.tri[0], e.tri[2] - e.tri[0]);
    float d = small_r - torus_triangle_nearest(&p, &n, w.centre, w.axle, big_r, small_r, e.tri,
                                               normal_up);
    best.offer(d, e.order, p, n);
  }
  if (best.depth == 0.0f) return 0;
  write_contact(best.point, best.normal, best.depth, point, normal, depth);
  return 1;
}

int collide_wheel_terrain_probe(const Terrain* terrain, const WheelContact* wheel,
                                float point[3], float normal[3], float* depth) {
  WheelPose w = wheel_pose(wheel);
  float big_r = wheel->major_radius, small_r = wheel->tube_radius;
  CellRange cells;
  if (!vec3_finite(w.axle) || !ground_cell_range(terrain, w.centre, big_r + small_r, &cells))
    return 0;
  int rows = cells.z1 - cells.z0, columns = cells.x1 - cells.x0;
  for (int kr = 0; kr < rows; kr++)
    for (int kc = 0; kc < columns; kc++) {
      int i = cells.x0 + middle_out(columns, kc), j = cells.z0 + middle_out(rows, kr);
      if (!ground_cell_within(terrain, i, j, w.centre, big_r + small_r)) continue;
      Vec3 tri[2][3];
      ground_cell_triangles(terrain, i, j, tri);
      for (auto& t : tri) {
        Vec3 p, n;
        float d = torus_triangle_depth_quick(&p, &n, w.centre, w.axle, big_r, small_r, t);
        if (d > 0.0f) {
          write_contact(p, n, d, point, normal, depth);
          return 1;
        }
      }
    }
  return 0;
}

const TileInfo* wheel_tile_under(const Terrain* terrain, Vec3 p) {
  int side = 1 << terrain->size_log2;
  float top = (float)(side - 1), cell = 2.0f * terrain->spacing;
  int tx = (int)tile_coordinate(p.x / cell, top), tz = (int)tile_coordinate(p.z / cell, top);
  return &terrain->tiles[terrain->tile_map[tx + side * tz]];
}

int wheel_ground_contact(const Terrain* terrain, WheelContact* wheel, float grip,
                         dContact* out) {
  ContactRecord* c = &wheel->contact;
  if (!collide_wheel_terrain(terrain, wheel, c->point, c->normal, &c->depth)) {
    c->depth = 0.0f;
    return 0;
  }
  Vec3 point = vec3_load(c->point), normal = vec3_load(c->normal);
  dVector3 pv;
  dBodyGetPointVel(wheel->body, point.x, point.y, point.z, pv);
  Vec3 v = {(float)pv[0], (float)pv[1], (float)pv[2]};
  vec3_store(c->velocity, v);
  float mu = tile_friction(wheel_tile_under(terrain, point), dot(v, v)) * grip;
  Vec3 dir = cross(normal, v);
  if (dot(dir, dir) < SLIP_DIRECTION_MIN) {
    // Rolling without slip: along the rolling direction.
    dVector3 axle;
    dBodyVectorToWorld(wheel->body, wheel->axle[0], wheel->axle[1], wheel->axle[2], axle);
    dir = cross(normal, Vec3{(float)axle[0], (float)axle[1], (float)axle[2]});
  }
  return contact_wheel_ground(out, point, normal, c->depth, mu, compression(wheel), dir);
}

int collide_wheel_contact(const Terrain* terrain, WheelContact* wheel, float grip) {
  dContact contact;
  if (!wheel_ground_contact(terrain, wheel, grip, &contact)) return 0;
  contact_joint_make(&contact, wheel->body, nullptr, &wheel->contact.feedback);
  add_rolling_drag(wheel->body, vec3_load(wheel->contact.normal),
                   wheel_tile_under(terrain, vec3_load(wheel->contact.point)), compression(wheel));
  return 1;
}
