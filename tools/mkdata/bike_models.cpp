// The bike and rider models, made from the one description of the bike at
// rest: every rigid model in its carrying body's coordinates, the wheels
// as one parametric wheel at the table's two radii, and the rider as one
// skinned rig of nine bones in the T-pose of the rider's bind points.
// Lit meshes come first in each file; the thin reflective coats (fork
// tubes, exhaust, rims, goggle lens) follow them.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/rider.h"
#include "bike/rider_math.h"
#include "tools/mkdata/bike_art.h"
#include "tools/mkdata/bike_geometry.h"
#include "tools/mkdata/mkdata.h"

namespace {

const float PI = 3.14159265f;
const float REFLECTIVE = -1.0f;  // the model format's reflective material
const V3 X = {1, 0, 0}, Y = {0, 1, 0}, Z = {0, 0, 1};

struct Vertex {
  V3 p, n;
  float u, v;
  float w[BONE_COUNT];
};

struct MeshOut {
  float material, alpha, r, g, b;
  std::vector<Vertex> verts;
  std::vector<int> tris;
};

// Weights of a skinned vertex from its place in the bind pose.
using WeightRule = void (*)(V3 p, float w[BONE_COUNT]);

// Adds solids to one mesh: positions less the carrying body's rest
// position, texture coordinates inside one atlas region.
struct Builder {
  MeshOut* mesh = nullptr;
  V3 origin = {0, 0, 0};
  ArtRect rect = {0, 0, 1, 1};
  int texture_size = BIKE_TEXTURE_SIZE;
  WeightRule weights = nullptr;

  int vertex(V3 p, V3 n, float s, float t) {
    Vertex v = {};
    v.p = p - origin;
    v.n = unit_or(n, Y);
    // One and a half texels inside the region, so that mipmaps do not
    // bleed the neighbours in.
    float inset = 1.5f;
    float x = rect.x0 + inset + (rect.x1 - rect.x0 - 2 * inset) * fminf(fmaxf(s, 0), 1);
    float y = rect.y0 + inset + (rect.y1 - rect.y0 - 2 * inset) * fminf(fmaxf(t, 0), 1);
    v.u = x / texture_size;
    v.v = 1 - y / texture_size;
    if (weights) weights(p, v.w);
    mesh->verts.push_back(v);
    return (int)mesh->verts.size() - 1;
  }
  // Wound so that the face looks the way its corners' normals do.
  void tri(int a, int b, int c) {
    const std::vector<Vertex>& v = mesh->verts;
    V3 face = cross(v[b].p - v[a].p, v[c].p - v[a].p);
    if (dot(face, v[a].n + v[b].n + v[c].n) < 0) std::swap(b, c);
    mesh->tris.insert(mesh->tris.end(), {a, b, c});
  }
  void quad(int a, int b, int c, int d) {
    tri(a, b, c);
    tri(a, c, d);
  }
  // A grid of (rows + 1) x (columns + 1) vertices from a surface function.
  template <typename F>
  void grid(int rows, int columns, F&& surface) {
    int first = (int)mesh->verts.size();
    for (int i = 0; i <= rows; i++)
      for (int j = 0; j <= columns; j++) {
        V3 p, n;
        float s = (float)j / columns, t = (float)i / rows;
        surface(s, t, &p, &n);
        vertex(p, n, s, t);
      }
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < columns; j++) {
        int a = first + i * (columns + 1) + j;
        quad(a, a + 1, a + columns + 2, a + columns + 1);
      }
  }
  void cap(V3 centre, V3 normal, V3 e1, V3 e2, float radius, int sides) {
    int c = vertex(centre, normal, 0.5f, 0.5f);
    int first = (int)mesh->verts.size();
    for (int j = 0; j < sides; j++) {
      float a = 2 * PI * j / sides;
      vertex(centre + (e1 * cosf(a) + e2 * sinf(a)) * radius, normal, 0.5f + 0.5f * cosf(a),
             0.5f + 0.5f * sinf(a));
    }
    for (int j = 0; j < sides; j++) tri(c, first + j, first + (j + 1) % sides);
  }
  // A round tube from a to b, radius r0 at a and r1 at b, with end caps.
  void tube(V3 a, V3 b, float r0, float r1, int sides, int rings = 1, bool caps = true) {
    V3 d = unit_or(b - a, Z);
    V3 e1 = unit_or(cross(d, fabsf(d.y) < 0.9f ? Y : X), X);
    V3 e2 = cross(d, e1);
    grid(rings, sides, [&](float s, float t, V3* p, V3* n) {
      float angle = 2 * PI * s;
      V3 radial = e1 * cosf(angle) + e2 * sinf(angle);
      *p = a + (b - a) * t + radial * (r0 + (r1 - r0) * t);
      *n = radial;
    });
    if (caps) {
      cap(a, d * -1.0f, e1, e2, r0, sides);
      cap(b, d, e1, e2, r1, sides);
    }
  }
  // Centre and three half-side vectors; each face takes the whole region.
  void box(V3 c, V3 hu, V3 hv, V3 hw) {
    V3 h[3] = {hu, hv, hw};
    for (int k = 0; k < 3; k++)
      for (float side : {-1.0f, 1.0f}) {
        V3 n = h[k] * side, t1 = h[(k + 1) % 3], t2 = h[(k + 2) % 3];
        V3 centre = c + n;
        int a = vertex(centre - t1 - t2, n, 0, 0), b = vertex(centre + t1 - t2, n, 1, 0);
        int cc = vertex(centre + t1 + t2, n, 1, 1), d = vertex(centre - t1 + t2, n, 0, 1);
        quad(a, b, cc, d);
      }
  }
  // A ring about an axis through c: major radius R, tube radius r. The
  // first tube angle is the outermost point, so the ring reaches R + r.
  void torus(V3 c, V3 axis, float major, float minor, int around, int sides) {
    V3 e1 = unit_or(cross(axis, fabsf(axis.y) < 0.9f ? Y : X), Y), e2 = cross(axis, e1);
    grid(around, sides, [&](float s, float t, V3* p, V3* n) {
      float phi = 2 * PI * t, theta = 2 * PI * s;
      V3 radial = e1 * cosf(phi) + e2 * sinf(phi);
      *n = radial * cosf(theta) + axis * sinf(theta);
      *p = c + radial * major + *n * minor;
    });
  }
  void ball(V3 c, float r, int sides, int rings, V3 scale = {1, 1, 1}) {
    grid(rings, sides, [&](float s, float t, V3* p, V3* n) {
      float polar = PI * t, azimuth = 2 * PI * s;
      V3 d = {sinf(polar) * cosf(azimuth), -cosf(polar), sinf(polar) * sinf(azimuth)};
      *p = c + V3{d.x * scale.x, d.y * scale.y, d.z * scale.z} * r;
      *n = V3{d.x / scale.x, d.y / scale.y, d.z / scale.z};
    });
  }
};

MeshOut new_mesh(float material, float alpha, float grey) {
  return {material, alpha, grey, grey, grey, {}, {}};
}

std::string model_text(const std::vector<MeshOut>& meshes, int bones) {
  std::string text = bones ? mkdata_format("WM2\n%d rider\n", bones) : "WM1\n";
  for (const MeshOut& m : meshes) {
    if (m.tris.empty()) continue;
    text += mkdata_format("%g %g %g %g %g %d %d\n", m.material, m.alpha, m.r, m.g, m.b,
                          (int)m.verts.size(), (int)m.tris.size() / 3);
    for (const Vertex& v : m.verts) {
      text += mkdata_format("%.4f %.4f %.4f %.3f %.3f %.3f %.4f %.4f", v.p.x, v.p.y, v.p.z, v.n.x,
                            v.n.y, v.n.z, v.u, v.v);
      for (int k = 0; k < bones; k++) text += mkdata_format(" %.3f", v.w[k]);
      text += "\n";
    }
    for (size_t i = 0; i < m.tris.size(); i += 3)
      text += mkdata_format("%d %d %d\n", m.tris[i], m.tris[i + 1], m.tris[i + 2]);
  }
  return text;
}

int write_model(DataPackage* package, const std::string& name, const std::vector<MeshOut>& meshes,
                int bones = 0) {
  return mkdata_write(package, name + ".gz", mkdata_gzip(model_text(meshes, bones)));
}

// ---- Rigid bike parts -------------------------------------------------

// Sides of a round solid at each level of detail (0 full, 1 "_lod6", 2 "_lod7").
int tube_sides(int detail) { return detail == 0 ? 10 : detail == 1 ? 6 : 4; }

bool is(const BikeSolid& s, const char* part) { return strcmp(s.part, part) == 0; }

bool coated(const BikeSolid& s) {
  return is(s, "outer fork tube") || is(s, "inner fork tube") || is(s, "header pipe") ||
         is(s, "silencer") || is(s, "expansion chamber") || is(s, "rim");
}

ArtRect bike_region(const BikeSolid& s) {
  if (is(s, "side panel") || is(s, "front plate")) return ATLAS_PLATE;
  if (is(s, "crankcase") || is(s, "cylinder") || is(s, "cylinder fin")) return ATLAS_ENGINE;
  switch (s.material) {
    case MATERIAL_FRAME: return ATLAS_FRAME;
    case MATERIAL_PLASTIC: return ATLAS_PLASTIC;
    case MATERIAL_RUBBER: return ATLAS_RUBBER;
    case MATERIAL_SEAT: return ATLAS_SEAT;
    default: return ATLAS_METAL;
  }
}

ArtRect wheel_region(const BikeSolid& s) {
  if (is(s, "tyre")) return WHEEL_TYRE;
  if (is(s, "rim") || is(s, "spoke")) return WHEEL_RIM;
  return WHEEL_HUB;
}

void add_solid(Builder& b, const BikeSolid& s, int detail, float grow = 0) {
  int sides = tube_sides(detail);
  V3 a = load3(s.a), c = load3(s.b);
  switch (s.kind) {
    case SOLID_TUBE:
    case SOLID_DISC: {
      bool thin = s.radius > 4 * length(c - a);
      b.tube(a, c, s.radius + grow, s.radius + grow, thin ? 2 * sides + 4 : sides);
      break;
    }
    case SOLID_BOX: {
      V3 h[3];
      for (int k = 0; k < 3; k++) h[k] = unit_or(load3(s.half[k]), X) * (length(load3(s.half[k])) + grow);
      b.box(a, h[0], h[1], h[2]);
      break;
    }
    case SOLID_TORUS: {
      bool tyre = is(s, "tyre");
      int around = tyre ? (detail == 0 ? 28 : detail == 1 ? 18 : 12) : (detail == 0 ? 28 : 16);
      int across = tyre ? (detail == 0 ? 8 : detail == 1 ? 6 : 4) : (detail == 0 ? 5 : 3);
      b.torus(a, unit_or(c, X), s.radius, s.tube + grow, around, across);
      break;
    }
    case SOLID_BALL:
      b.ball(a, s.radius + grow, 2 * sides, sides);
      break;
  }
}

// The two-stroke top end: a finned cylinder, and an expansion chamber that
// leaves the cylinder forward, swells under the frame's right side and
// narrows into the silencer.
void two_stroke_engine(std::vector<BikeSolid>& solids, int frame_body) {
  std::vector<BikeSolid> kept;
  for (const BikeSolid& s : solids)
    if (!(s.body == frame_body && (is(s, "cylinder") || is(s, "header pipe")))) kept.push_back(s);
  auto tube = [&](const char* part, BikeSolidMaterial material, V3 a, V3 b, float r) {
    BikeSolid s = {};
    s.part = part;
    s.body = frame_body;
    s.kind = SOLID_TUBE;
    s.material = material;
    store3(s.a, a);
    store3(s.b, b);
    s.radius = r;
    s.bone = -1;
    kept.push_back(s);
  };
  tube("cylinder", MATERIAL_METAL, {0, 1.85f, 3.35f}, {0, 2.55f, 3.18f}, 0.25f);
  for (int k = 0; k < 4; k++) {
    float t = 0.2f + 0.2f * k;
    V3 c = V3{0, 1.85f, 3.35f} + V3{0, 0.7f, -0.17f} * t;
    tube("cylinder fin", MATERIAL_METAL, c, c + V3{0, 0.04f, -0.01f}, 0.31f);
  }
  V3 port = {0.05f, 2.2f, 3.05f}, drop = {0.16f, 1.95f, 2.8f}, belly = {0.3f, 1.55f, 3.05f};
  V3 rise = {0.36f, 1.8f, 3.9f}, neck = {0.42f, 2.45f, 4.55f}, end = {0.46f, 2.62f, 4.75f};
  tube("expansion chamber", MATERIAL_METAL, port, drop, 0.08f);
  tube("expansion chamber", MATERIAL_METAL, drop, belly, 0.12f);
  tube("expansion chamber", MATERIAL_METAL, belly, rise, 0.15f);
  tube("expansion chamber", MATERIAL_METAL, rise, neck, 0.11f);
  tube("expansion chamber", MATERIAL_METAL, neck, end, 0.06f);
  solids = kept;
}

// The wheel's spokes in place of the description's spoke disc: two
// crossing sets from the hub flanges to the rim.
void add_spokes(Builder& b, const BikeSolid& hub, const BikeSolid& rim, int detail) {
  V3 c = (load3(hub.a) + load3(hub.b)) * 0.5f;
  int count = detail == 0 ? 16 : 8;
  for (int k = 0; k < count; k++) {
    float a = 2 * PI * k / count, lean = (k % 2 ? 0.35f : -0.35f);
    float side = k % 2 ? 0.13f : -0.13f;
    V3 in = c + X * side + (Y * cosf(a + lean) + Z * sinf(a + lean)) * (hub.radius * 0.8f);
    V3 out = c + (Y * cosf(a) + Z * sinf(a)) * (rim.radius - 0.03f);
    b.tube(in, out, 0.012f, 0.012f, detail == 0 ? 4 : 3, 1, false);
  }
}

// One rigid model: lit meshes by material, then the reflective coats.
std::vector<MeshOut> rigid_meshes(const std::vector<BikeSolid>& solids, int body, V3 origin,
                                  int detail, bool wheel) {
  struct Group {
    int material;
    float shininess, specular;
  } groups[] = {{MATERIAL_FRAME, 40, 0.5f}, {MATERIAL_PLASTIC, 24, 0.35f},
                {MATERIAL_METAL, 64, 0.8f}, {MATERIAL_RUBBER, 4, 0.05f},
                {MATERIAL_SEAT, 6, 0.1f}};
  std::vector<MeshOut> meshes;
  Builder b;
  b.origin = origin;
  b.texture_size = wheel ? SMALL_TEXTURE_SIZE : BIKE_TEXTURE_SIZE;
  const BikeSolid *hub = nullptr, *rim = nullptr;
  for (const BikeSolid& s : solids)
    if (s.body == body) {
      if (is(s, "hub")) hub = &s;
      if (is(s, "rim")) rim = &s;
    }
  for (const Group& g : groups) {
    meshes.push_back(new_mesh(g.shininess, 1, g.specular));
    b.mesh = &meshes.back();
    for (const BikeSolid& s : solids) {
      if (s.body != body || (int)s.material != g.material || is(s, "spokes")) continue;
      if (detail == 2 && (is(s, "brake disc") || is(s, "sprocket") || is(s, "front caliper") ||
                          is(s, "rear caliper")))
        continue;
      b.rect = wheel ? wheel_region(s) : bike_region(s);
      add_solid(b, s, detail);
    }
    if (g.material == MATERIAL_METAL && hub && rim) {
      b.rect = WHEEL_RIM;
      add_spokes(b, *hub, *rim, detail);
    }
  }
  meshes.push_back(new_mesh(REFLECTIVE, 0.35f, 1));
  b.mesh = &meshes.back();
  for (const BikeSolid& s : solids)
    if (s.body == body && coated(s)) {
      b.rect = wheel ? WHEEL_RIM : ATLAS_METAL;
      add_solid(b, s, detail, 0.004f);
    }
  return meshes;
}

// ---- Number plates ---------------------------------------------------

// A plate quad with u running left to right and v bottom to top as seen
// from outside (from along normal).
void plate_quad(Builder& b, V3 centre, V3 normal, V3 up, float half_width, float half_height) {
  V3 right = cross(normal * -1.0f, up);  // the viewer looks along -normal
  b.rect = {0, 0, 1, 1};
  b.texture_size = 1;
  auto corner = [&](float s, float t) {
    Vertex v = {};
    v.p = centre + right * ((2 * s - 1) * half_width) + up * ((2 * t - 1) * half_height) - b.origin;
    v.n = normal;
    v.u = s;
    v.v = t;
    if (b.weights) b.weights(centre + right * (2 * s - 1) * half_width + up * ((2 * t - 1) * half_height), v.w);
    b.mesh->verts.push_back(v);
    return (int)b.mesh->verts.size() - 1;
  };
  int a = corner(0, 0), c = corner(1, 0), d = corner(1, 1), e = corner(0, 1);
  b.quad(a, c, d, e);
}

const BikeSolid* find_part(const std::vector<BikeSolid>& solids, const char* part, float side) {
  for (const BikeSolid& s : solids)
    if (is(s, part) && (side == 0 || s.a[0] * side > 0)) return &s;
  return nullptr;
}

// Just outside the white or coloured backings of the bike texture.
std::vector<MeshOut> side_plates(const std::vector<BikeSolid>& solids, V3 origin) {
  std::vector<MeshOut> meshes = {new_mesh(8, 1, 0.2f)};
  Builder b;
  b.mesh = &meshes[0];
  b.origin = origin;
  for (float side : {-1.0f, 1.0f}) {
    const BikeSolid* panel = find_part(solids, "side panel", side);
    V3 c = load3(panel->a);
    V3 out = X * side;
    float thick = fabsf(panel->half[0][0]);
    plate_quad(b, c + out * (thick + 0.006f), out, Y, length(load3(panel->half[2])) * 0.88f,
               length(load3(panel->half[1])) * 0.85f);
  }
  return meshes;
}

std::vector<MeshOut> front_plate(const std::vector<BikeSolid>& solids, V3 origin) {
  std::vector<MeshOut> meshes = {new_mesh(8, 1, 0.2f)};
  Builder b;
  b.mesh = &meshes[0];
  b.origin = origin;
  const BikeSolid* plate = find_part(solids, "front plate", 0);
  V3 ahead = unit_or(load3(plate->half[2]), Z * -1.0f);
  V3 up = unit_or(load3(plate->half[1]), Y);
  plate_quad(b, load3(plate->a) + ahead * (length(load3(plate->half[2])) + 0.006f), ahead, up,
             length(load3(plate->half[0])) * 0.85f, length(load3(plate->half[1])) * 0.85f);
  return meshes;
}

// ---- The rider rig ---------------------------------------------------
//
// Bind pose in the rider's model coordinates: the T-pose of the bind
// points (arms along x at shoulder height, legs straight down, torso up,
// facing -z). Identity bone frames draw it as modelled.

const float SHOULDER_Y = 0.875f, HIP_Y = -0.88f, FOOT_Y = -3.909f, Z0 = 0.01f;
const float SHOULDER_X = 0.556f, ELBOW_X = 1.456f, GRIP_X = 2.606f;
const float HIP_X = 0.269f, KNEE_Y = -2.208f;
const float WAIST_Y = -0.45f;  // the first-person body ends here

void clear(float w[BONE_COUNT]) {
  for (int k = 0; k < BONE_COUNT; k++) w[k] = 0;
}

// A blend of two bones over a short span about a joint at s = 0.
void blend(float w[BONE_COUNT], int before, int after, float s, float span) {
  float t = fminf(fmaxf(0.5f + s / (2 * span), 0.0f), 1.0f);
  w[before] += 1 - t;
  w[after] += t;
}

void arm_weights(V3 p, float w[BONE_COUNT]) {
  clear(w);
  int side = p.x < 0 ? 0 : 1;
  float x = fabsf(p.x);
  if (x < ELBOW_X - 0.3f)
    blend(w, BONE_TORSO, BONE_LEFT_UPPER_ARM + side, x - SHOULDER_X, 0.2f);
  else
    blend(w, BONE_LEFT_UPPER_ARM + side, BONE_LEFT_FOREARM + side, x - ELBOW_X, 0.16f);
}

void leg_weights(V3 p, float w[BONE_COUNT]) {
  clear(w);
  int side = p.x < 0 ? 0 : 1;
  if (p.y > KNEE_Y + 0.4f)
    blend(w, BONE_TORSO, BONE_LEFT_THIGH + side, HIP_Y + 0.05f - p.y, 0.25f);
  else
    blend(w, BONE_LEFT_THIGH + side, BONE_LEFT_SHIN + side, KNEE_Y - p.y, 0.16f);
}

void torso_weights(V3 p, float w[BONE_COUNT]) {
  clear(w);
  if (p.y < HIP_Y + 0.1f && fabsf(p.x) > 0.12f) {
    // The seat of the pants follows the thighs a little.
    float t = fminf((HIP_Y + 0.1f - p.y) / 0.25f, 1.0f) * 0.5f;
    w[BONE_TORSO] = 1 - t;
    w[p.x < 0 ? BONE_LEFT_THIGH : BONE_RIGHT_THIGH] = t;
  } else {
    w[BONE_TORSO] = 1;
  }
}

void torso_only(V3, float w[BONE_COUNT]) {
  clear(w);
  w[BONE_TORSO] = 1;
}

// The torso as a loft of rounded sections from below the hips to the
// shoulders' top; with first_person only up to the waist.
void add_torso(Builder& b, int sides, bool first_person) {
  struct Section {
    float y, half_width, half_depth;
  } sections[] = {{-1.08f, 0.38f, 0.27f}, {-0.88f, 0.43f, 0.29f}, {WAIST_Y, 0.37f, 0.25f},
                  {0.1f, 0.43f, 0.29f},   {0.62f, 0.5f, 0.28f},   {0.95f, 0.36f, 0.2f},
                  {1.02f, 0.16f, 0.14f}};
  int count = first_person ? 3 : 7;
  b.weights = torso_weights;
  b.rect = RIDER_JERSEY;
  b.grid(count - 1, sides, [&](float s, float t, V3* p, V3* n) {
    float f = t * (count - 1);
    int i = (int)fminf(f, (float)count - 2);
    float k = f - i;
    const Section &a = sections[i], &c = sections[i + 1];
    float hw = a.half_width + (c.half_width - a.half_width) * k;
    float hd = a.half_depth + (c.half_depth - a.half_depth) * k;
    float y = a.y + (c.y - a.y) * k;
    float angle = 2 * PI * s;
    *p = {hw * sinf(angle), y, Z0 + hd * cosf(angle)};
    *n = {sinf(angle) / hw, 0, cosf(angle) / hd};
  });
  const Section& bottom = sections[0];
  b.cap({0, bottom.y, Z0}, Y * -1.0f, X * bottom.half_width, Z * bottom.half_depth, 1, sides);
  if (!first_person) {
    b.weights = torso_only;
    b.tube({0, 0.85f, Z0}, {0, 1.27f, Z0 - 0.02f}, 0.15f, 0.13f, sides, 1, false);
  }
}

// From the first-person eye the shoulders would fill the view's edges: that
// body's arms start past them.
void add_limbs(Builder& b, int sides, bool first_person) {
  for (float side : {-1.0f, 1.0f}) {
    // Arm: shoulder (inside the torso) to the wrist, then the glove round
    // the grip with the back of the hand up.
    b.weights = arm_weights;
    b.rect = RIDER_JERSEY;
    V3 s0 = {side * (first_person ? 0.85f : 0.42f), SHOULDER_Y, Z0}, elbow = {side * ELBOW_X, SHOULDER_Y, Z0};
    V3 wrist = {side * (GRIP_X - 0.14f), SHOULDER_Y, Z0};
    b.tube(s0, elbow, 0.17f, 0.125f, sides, 4);
    b.tube(elbow, wrist, 0.125f, 0.1f, sides, 4);
    b.rect = RIDER_GEAR;
    b.box({side * (GRIP_X + 0.02f), SHOULDER_Y + 0.01f, Z0}, X * 0.17f, Y * 0.1f, Z * 0.11f);
    // Leg: hip to ankle, the boot round the peg's end of the shin.
    b.weights = leg_weights;
    b.rect = RIDER_PANTS;
    V3 hip = {side * HIP_X, HIP_Y + 0.1f, Z0}, knee = {side * HIP_X, KNEE_Y, Z0};
    V3 ankle = {side * HIP_X, FOOT_Y + 0.3f, Z0};
    b.tube(hip, knee, 0.23f, 0.16f, sides, 4);
    b.tube(knee, ankle, 0.165f, 0.13f, sides, 4);
    b.rect = RIDER_GEAR;
    b.tube({side * HIP_X, FOOT_Y + 0.2f, Z0}, {side * HIP_X, KNEE_Y - 0.4f, Z0}, 0.17f, 0.175f,
           sides, 1, false);
    b.box({side * HIP_X, FOOT_Y + 0.2f, Z0 - 0.08f}, X * 0.13f, Y * 0.15f, Z * 0.34f);
  }
}

// Where the rider plate sits on the back, and the panel just under it.
const V3 PLATE_CENTRE = {0, 0.33f, Z0 + 0.335f};
const float PLATE_HALF_WIDTH = 0.34f, PLATE_HALF_HEIGHT = 0.3f;

void add_back_panel(Builder& b) {
  b.weights = torso_only;
  b.rect = RIDER_PANEL;
  V3 c = PLATE_CENTRE - Z * 0.006f;
  float hw = PLATE_HALF_WIDTH * 0.92f, hh = PLATE_HALF_HEIGHT * 0.92f;
  int p0 = b.vertex(c + V3{-hw, -hh, 0}, Z, 0, 1), p1 = b.vertex(c + V3{hw, -hh, 0}, Z, 1, 1);
  int p2 = b.vertex(c + V3{hw, hh, 0}, Z, 1, 0), p3 = b.vertex(c + V3{-hw, hh, 0}, Z, 0, 0);
  b.quad(p0, p1, p2, p3);
}

std::vector<MeshOut> rider_meshes(int detail, bool first_person) {
  std::vector<MeshOut> meshes = {new_mesh(12, 1, 0.25f)};
  Builder b;
  b.mesh = &meshes[0];
  b.texture_size = SMALL_TEXTURE_SIZE;
  int sides = detail == 0 ? 12 : detail == 1 ? 7 : 5;
  add_torso(b, sides, first_person);
  add_limbs(b, sides, first_person);
  if (!first_person) add_back_panel(b);
  return meshes;
}

std::vector<MeshOut> rider_plate() {
  std::vector<MeshOut> meshes = {new_mesh(8, 1, 0.2f)};
  Builder b;
  b.mesh = &meshes[0];
  b.weights = torso_only;
  plate_quad(b, PLATE_CENTRE, Z, Y, PLATE_HALF_WIDTH, PLATE_HALF_HEIGHT);
  return meshes;
}

// The helmet's shell: an ellipsoid about its centre with these radii.
const V3 SHELL_CENTRE = {0, 0.36f, 0.03f};
const V3 SHELL_RADII = {0.95f * 0.42f, 1.0f * 0.42f, 1.08f * 0.42f};

// A band wrapped round the shell's face at height y: segments from angle
// from to to (radians, 0 straight ahead, toward +x positive), each a thin
// box lying on the shell, proud of it by lift, thick thickness.
void face_band(Builder& b, float y, float half_height, float from, float to, float lift,
               float thickness, int segments) {
  float dy = (y - SHELL_CENTRE.y) / SHELL_RADII.y, ring = sqrtf(fmaxf(0.0f, 1 - dy * dy));
  float ax = SHELL_RADII.x * ring, az = SHELL_RADII.z * ring;
  float step = (to - from) / segments;
  for (int k = 0; k < segments; k++) {
    float a = from + step * (k + 0.5f);
    V3 on = {SHELL_CENTRE.x + ax * sinf(a), y, SHELL_CENTRE.z - az * cosf(a)};
    V3 out = V3{sinf(a) / ax, 0, -cosf(a) / az};
    out = out * (1 / sqrtf(out.x * out.x + out.z * out.z));
    // Along the arc: d(on)/da, so that step / 2 of it reaches halfway to the
    // next segment; each a little longer, so that no gap opens between
    // neighbours on the curve.
    V3 along = V3{ax * cosf(a), 0, az * sinf(a)} * (step * 0.55f);
    b.box(on + out * (lift + thickness / 2), along, Y * half_height, out * (thickness / 2));
  }
}

// The head in its own frame: origin at the neck, y up, z back, the visor
// toward -z.
std::vector<MeshOut> head_meshes() {
  std::vector<MeshOut> meshes = {new_mesh(48, 1, 0.6f), new_mesh(16, 1, 0.3f),
                                 new_mesh(REFLECTIVE, 0.5f, 1)};
  Builder b;
  b.texture_size = SMALL_TEXTURE_SIZE;
  b.mesh = &meshes[0];
  b.rect = HEAD_SHELL;
  b.ball(SHELL_CENTRE, 0.42f, 20, 12, {0.95f, 1.0f, 1.08f});
  b.box({0, 0.08f, -0.3f}, X * 0.2f, Y * 0.13f, Z * 0.13f);  // chin bar
  // The peak, thin and in the shell's colours, over the goggles.
  b.box({0, 0.66f, -0.42f}, X * 0.25f, V3{0, 0.012f, -0.005f}, V3{0, 0.07f, 0.18f} * 1.2f);
  b.mesh = &meshes[1];
  b.rect = HEAD_TRIM;
  // The goggles lie on the helmet's face, wrapped round it: the frame, the
  // strap carrying on round the sides, and the lens just proud of the frame.
  face_band(b, 0.34f, 0.085f, -0.95f, 0.95f, 0.0f, 0.035f, 7);  // goggle frame
  face_band(b, 0.34f, 0.03f, 0.95f, 1.75f, 0.0f, 0.02f, 3);     // strap
  face_band(b, 0.34f, 0.03f, -1.75f, -0.95f, 0.0f, 0.02f, 3);
  b.mesh = &meshes[2];
  face_band(b, 0.34f, 0.06f, -0.75f, 0.75f, 0.036f, 0.006f, 5);  // lens
  b.mesh = &meshes[1];
  face_band(b, 0.34f, 0.06f, -0.75f, 0.75f, 0.033f, 0.006f, 5);
  return meshes;
}

// ---- The whole set ----------------------------------------------------

V3 rest_position(const BikeModel* model, int body) {
  float p[3];
  bike_body_rest_position(model, body, p);
  return load3(p);
}

const float SHROUD_BOTTOM = 2.68f;

int make_bike_models(DataPackage* package) {
  const BikeModel* model = g_bike_models[0];
  std::vector<BikeSolid> four = bike_geometry(model);
  // The shrouds' lower front corners would meet the tyre at full lock on
  // full compression: the drawn shrouds end higher.
  for (BikeSolid& s : four)
    if (is(s, "radiator shroud")) {
      float top = s.a[1] + s.half[1][1];
      s.half[1][1] = (top - SHROUD_BOTTOM) / 2;
      s.a[1] = top - s.half[1][1];
    }
  std::vector<BikeSolid> two = four;
  two_stroke_engine(two, BODY_FRAME);
  V3 frame = rest_position(model, BODY_FRAME);
  std::string frame_text[2][3];
  for (int engine = 0; engine < 2; engine++)
    for (int detail = 0; detail < 3; detail++)
      frame_text[engine][detail] =
          mkdata_gzip(model_text(rigid_meshes(engine ? two : four, BODY_FRAME, frame, detail, false), 0));
  auto gz = [](const std::vector<MeshOut>& meshes) { return mkdata_gzip(model_text(meshes, 0)); };
  std::string fork_upper = gz(rigid_meshes(four, BODY_STEERING, rest_position(model, BODY_STEERING), 0, false));
  std::string fork_lower = gz(rigid_meshes(four, BODY_FORK_LOWER, rest_position(model, BODY_FORK_LOWER), 0, false));
  std::string swingarm = gz(rigid_meshes(four, BODY_SWINGARM, rest_position(model, BODY_SWINGARM), 0, false));
  std::string sides = gz(side_plates(four, frame));
  std::string front = gz(front_plate(four, rest_position(model, BODY_STEERING)));
  for (const BikePrefix& p : bike_art_prefixes()) {
    const std::string& n = p.prefix;
    int engine = p.two_stroke ? 1 : 0;
    if (!mkdata_write(package, n + "_frame.wm.gz", frame_text[engine][0]) ||
        !mkdata_write(package, n + "_frame_lod6.wm.gz", frame_text[engine][1]) ||
        !mkdata_write(package, n + "_frame_lod7.wm.gz", frame_text[engine][2]) ||
        !mkdata_write(package, n + "_fork_upper.wm.gz", fork_upper) ||
        !mkdata_write(package, n + "_fork_lower.wm.gz", fork_lower) ||
        !mkdata_write(package, n + "_swingarm.wm.gz", swingarm) ||
        !mkdata_write(package, n + "_side_plates.wm.gz", sides) ||
        !mkdata_write(package, n + "_front_plate.wm.gz", front))
      return 0;
  }
  const char* suffixes[] = {"", "_lod6", "_lod7"};
  for (int detail = 0; detail < 3; detail++) {
    std::string s = suffixes[detail];
    if (!write_model(package, "front_wheel" + s + ".wm",
                     rigid_meshes(four, BODY_FRONT_WHEEL, rest_position(model, BODY_FRONT_WHEEL), detail, true)) ||
        !write_model(package, "rear_wheel" + s + ".wm",
                     rigid_meshes(four, BODY_REAR_WHEEL, rest_position(model, BODY_REAR_WHEEL), detail, true)) ||
        !write_model(package, "rider_body" + s + ".wm", rider_meshes(detail, false), BONE_COUNT) ||
        !write_model(package, "rider_body_fp" + s + ".wm", rider_meshes(detail, true), BONE_COUNT))
      return 0;
  }
  return write_model(package, "rider_plate.wm", rider_plate(), BONE_COUNT) &&
         write_model(package, "rider_head.wm", head_meshes());
}

}  // namespace

std::vector<BikePrefix> bike_art_prefixes() {
  std::vector<BikePrefix> out;
  for (int i = 0; g_bike_models[i]; i++) {
    const BikeModel* m = g_bike_models[i];
    std::string name = m->frame_model_name + 1;  // "P_frame.wm"
    std::string prefix = name.substr(0, name.size() - strlen("_frame.wm"));
    bool seen = false;
    for (const BikePrefix& p : out) seen = seen || p.prefix == prefix;
    if (seen) continue;
    std::string kind = m->engine_class;
    out.push_back({prefix, kind == "250" || kind == "125" || kind == "50"});
  }
  return out;
}

MKDATA_GENERATOR("bike_models", make_bike_models);
