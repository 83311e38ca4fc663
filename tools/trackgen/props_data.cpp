// The global pieces of the first track: the start gate, the statues'
// models, pictures and shapes, the billboard and flagger pictures, the lens
// flare's elements and the sky.
#include <cmath>

#include "tools/mkdata/kit/kit.h"
#include "tools/trackgen/noise.h"
#include "tools/trackgen/props.h"
#include "tools/trackgen/sky.h"

namespace {

constexpr int SKY_SIZE = 256;

void add(TrackFiles* files, const std::string& path, const std::string& bytes) {
  files->emplace_back(path, bytes);
}

WmMesh textured(float shine = 24) {
  WmMesh m;
  m.material = shine;
  return m;
}

void box(WmMesh* m, float x0, float y0, float z0, float x1, float y1, float z1, float u0 = 0,
         float v0 = 0, float u1 = 1, float v1 = 1) {
  const float lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
  wm_box(m, lo, hi, u0, v0, u1, v1);
}

// Painted metal: a panel colour, a lighter rim and rivets, seen in bands
// of the picture (v 0..0.5 the panel, 0.5..1 the tube).
Canvas metal_picture(uint32_t panel, uint32_t rim) {
  Canvas c(64, 64, panel);
  c.rect(0, 0, 64, 6, rim);
  c.rect(0, 26, 64, 32, rim);
  for (int i = 0; i < 8; i++) c.ellipse(4 + 8 * i, 16, 1.5f, 1.5f, 0x30303080);
  c.rect(0, 32, 64, 64, 0x9aa3a8ff);
  for (int i = 0; i < 64; i += 8) c.rect(0, 32 + i / 2, 64, 33 + i / 2, 0xffffff30);
  c.grain(0.08f, 11);
  return c;
}

// How far the race raises the gate about its hinge: 3 pi / 16.
constexpr float GATE_RAISE = 0.5890486f;
// From the hinge toward the riders: the riders' face of the raised plate,
// a quarter foot short of the gate line (3 ft), where the front wheels
// rest; the plate's thickness.
constexpr float GATE_FACE = 3.25f, GATE_PLATE = 0.15f;
constexpr float GATE_HALF_WIDTH = 1.6f;

// A point or direction of the raised gate in the placed (dropped) pose:
// turned back by the raise about x.
void gate_lower(float y, float z, float* out_y, float* out_z) {
  float c = std::cos(GATE_RAISE), s = std::sin(GATE_RAISE);
  *out_y = c * y - s * z;
  *out_z = s * y + c * z;
}

// The vertices of mesh from the first on, built raised, turned into the
// placed pose.
void gate_lower_vertices(WmMesh* mesh, size_t first) {
  for (size_t i = first * 8; i < mesh->vertices.size(); i += 8) {
    float* v = &mesh->vertices[i];
    gate_lower(v[1], v[2], &v[1], &v[2]);
    gate_lower(v[4], v[5], &v[4], &v[5]);
  }
}

}  // namespace

// The gate is hinged at the origin, x across, y up and +z toward the
// riders, whose gate line lies 3 ft that way. Its placed pose is the
// dropped gate: a grate lying on the ground toward the riders, and a plate
// hanging from the grate's end into the ground. The race raises it about
// x: the grate's end lifts over the gate line and the plate stands upright
// there, its face across the front wheels. The plate's part of the shape
// stops a wheel above its axle, where no wheel climbs it, and lies wholly
// under the ground once the gate is down.
void props_start_gate(TrackFiles* files) {
  WmMesh gate = textured(40);
  const float half = GATE_HALF_WIDTH, t = 0.12f;
  // The raised plate's top stands where the lying grate's end rises to.
  const float plate_z = GATE_FACE - GATE_PLATE / 2;
  const float top = plate_z * std::tan(GATE_RAISE);
  const float length = plate_z / std::cos(GATE_RAISE);
  box(&gate, -half, 0, 0, -half + 0.15f, t, length, 0, 0, 1, 0.5f);
  box(&gate, half - 0.15f, 0, 0, half, t, length, 0, 0, 1, 0.5f);
  box(&gate, -half, 0, length - 0.15f, half, t, length, 0, 0, 1, 0.5f);
  for (int i = 0; i < 7; i++) {
    float z = 0.35f + i * 0.48f;
    box(&gate, -half, 0, z, half, t * 0.7f, z + 0.12f, 0, 0, 1, 0.5f);
  }
  const float hinge[3] = {-half, 0.06f, 0};
  wm_cylinder(&gate, hinge, 0.1f, 2 * half, 10, true, 0, 1);
  size_t plate_first = gate.vertices.size() / 8;
  box(&gate, -half, 0.05f, GATE_FACE - GATE_PLATE, half, top, GATE_FACE, 0, 0, 1, 0.5f);
  gate_lower_vertices(&gate, plate_first);
  add(files, "startgate.wm", wm_text({gate}));
  add(files, "startgate.ppm", canvas_ppm(metal_picture(0x3f7f8aff, 0xd9d2b0ff)));
  // The grate's balls, placed: the bumps of its bars that the riders ride
  // over once it is down. Then the plate's, raised: their riders' side on
  // its face, from the ground to above a wheel's axle, and low enough that
  // a dropped gate keeps them under the ground.
  std::vector<ShapeBall> balls;
  for (float x : {-1.1f, 0.0f, 1.1f})
    for (float z : {0.45f, 1.0f, 1.55f}) balls.push_back({x, -0.2f, z, 0.35f});
  const float radius = 0.3f;
  for (float y : {0.35f, 0.7f, 1.05f, 1.4f})
    for (int i = -3; i <= 3; i++) {
      ShapeBall b = {0.45f * (float)i, 0, 0, radius};
      gate_lower(y, GATE_FACE - radius, &b.y, &b.z);
      balls.push_back(b);
    }
  add(files, "startgate.shp", shp_text(balls));
}

namespace {

// Straw: yellow with streaks along x and two dark twine bands.
Canvas straw_picture() {
  Canvas c(128, 64, 0xcfae5aff);
  for (int i = 0; i < 300; i++) {
    float x = noise_unit(i, 1, 5) * 128, y = noise_unit(i, 2, 5) * 64;
    float shade = noise_unit(i, 3, 5);
    c.line(x, y, x + 6 + 10 * shade, y + 2 * shade - 1, 1.2f,
           shade > 0.5f ? 0xf0d890a0 : 0x8a6a2890);
  }
  c.grain(0.12f, 7);
  return c;
}

Canvas barrier_picture() {
  Canvas c(128, 128, 0xf2f0eaff);
  for (int k = 0; k < 4; k++) c.rect(k * 32, 0, k * 32 + 16, 128, 0xe06a1eff);
  c.rect(0, 0, 128, 6, 0x00000040);
  c.rect(0, 122, 128, 128, 0x00000040);
  c.grain(0.04f, 9);
  return c;
}

// Horizontal ridges, as a tangent-space normal map and a specular mask.
Canvas barrier_normal_picture() {
  Canvas c(128, 128, 0x8080ffff);
  for (int y = 0; y < 128; y++) {
    float slope = sinf(y * 3.14159265f / 16) * 0.35f;
    uint32_t g = (uint32_t)(128 + 127 * slope);
    c.rect(0, (float)y, 128, (float)y + 1, 0x80000000u | (g << 16) | 0xf0ffu);
  }
  return c;
}

Canvas barrier_specular_picture() {
  Canvas c(128, 128, 0xd0d0d0ff);
  c.grain(0.3f, 13);
  return c;
}

Canvas wood_picture() {
  Canvas c(128, 128, 0x8a6238ff);
  for (int y = 0; y < 128; y += 16) c.rect(0, (float)y, 128, (float)y + 1.5f, 0x3a2410c0);
  for (int i = 0; i < 200; i++) {
    float x = noise_unit(i, 1, 3) * 128, y = noise_unit(i, 2, 3) * 128;
    c.line(x, y, x + 20, y + 0.5f, 0.8f, 0x5a3c1c60);
  }
  c.grain(0.1f, 3);
  return c;
}

Canvas canvas_stripes_picture() {
  Canvas c(128, 128, 0xf4f1e6ff);
  for (int k = 0; k < 8; k += 2) c.rect(k * 16, 0, k * 16 + 16, 128, 0x2e6fb8ff);
  c.grain(0.05f, 21);
  return c;
}

// A board with the game's own wordless mark: a wheel and a rut.
Canvas board_picture() {
  Canvas c(128, 64, 0x1d3b2aff);
  c.rect(4, 4, 124, 60, 0xe9e4d0ff);
  c.ellipse(40, 32, 18, 18, 0x1d3b2aff);
  c.ellipse(40, 32, 11, 11, 0xe9e4d0ff);
  c.line(62, 44, 118, 20, 7, 0xc8541cff);
  c.line(62, 52, 118, 28, 3, 0x1d3b2aff);
  return c;
}

Canvas pole_picture() {
  Canvas c(64, 64, 0xd8d8d8ff);
  c.rect(0, 32, 64, 64, 0xf2c12eff);
  c.rect(0, 32, 32, 48, 0x1d3b2aff);
  c.rect(32, 48, 64, 64, 0x1d3b2aff);
  return c;
}

// Weathered timber: brown with darker grain along x.
Canvas timber_picture() {
  Canvas c(128, 32, 0x7a5a3aff);
  for (int i = 0; i < 40; i++) {
    float y = noise_unit(i, 1, 13) * 32;
    c.line(0, y, 128, y + 2 * noise_unit(i, 2, 13) - 1, 1.0f, 0x4a321c80);
  }
  c.grain(0.1f, 17);
  return c;
}

// A model with its lower-detail variant (drawn from 64 ft on).
void add_model(TrackFiles* files, const std::string& stem, const std::vector<WmMesh>& full,
               const std::vector<WmMesh>& far_away) {
  add(files, stem + ".wm", wm_text(full));
  if (!far_away.empty()) add(files, stem + "_lod6.wm", wm_text(far_away));
}

void hay_bale(TrackFiles* files) {
  WmMesh bale = textured(4), plain = textured(4);
  box(&bale, -1.75f, 0, -0.9f, 1.75f, 1.5f, 0.9f);
  for (float x : {-0.9f, 0.9f}) box(&bale, x - 0.04f, -0.02f, -0.92f, x + 0.04f, 1.52f, 0.92f, 0, 0.45f, 0.02f, 0.5f);
  box(&plain, -1.75f, 0, -0.9f, 1.75f, 1.5f, 0.9f);
  add_model(files, "objects/haybale", {bale}, {plain});
  add(files, "objects/haybale.ppm", canvas_ppm(straw_picture()));
  add(files, "objects/haybale.shp",
      shp_text({{-1.1f, 0.75f, 0, 0.8f}, {0, 0.75f, 0, 0.85f}, {1.1f, 0.75f, 0, 0.8f}}, 0.9f,
               12000, 3000));
}

// A plastic barrier: a tapered block with a ridge on top.
void barrier(TrackFiles* files) {
  auto build = [](bool detailed) {
    WmMesh m = textured(60);
    const float l = 3.0f, b = 0.9f, t = 0.4f, h = 3.0f;
    const float sides[4][4][3] = {
        {{-l, 0, b}, {l, 0, b}, {l, h, t}, {-l, h, t}},
        {{l, 0, -b}, {-l, 0, -b}, {-l, h, -t}, {l, h, -t}},
        {{l, 0, b}, {l, 0, -b}, {l, h, -t}, {l, h, t}},
        {{-l, 0, -b}, {-l, 0, b}, {-l, h, t}, {-l, h, -t}},
    };
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& side : sides) wm_quad(&m, side, uv);
    const float top[4][3] = {{-l, h, t}, {l, h, t}, {l, h, -t}, {-l, h, -t}};
    wm_quad(&m, top, uv);
    if (detailed) box(&m, -l * 0.8f, h, -0.12f, l * 0.8f, h + 0.2f, 0.12f, 0, 0.9f, 1, 1);
    return m;
  };
  add_model(files, "objects/barrier", {build(true)}, {build(false)});
  add(files, "objects/barrier.png", canvas_png(barrier_picture(), false));
  add(files, "objects/barrier_norm.png", canvas_png(barrier_normal_picture(), false));
  add(files, "objects/barrier_spec.png", canvas_png(barrier_specular_picture(), false));
  std::vector<ShapeBall> balls;
  for (float x : {-2.2f, -0.75f, 0.75f, 2.2f}) balls.push_back({x, 0.8f, 0, 0.8f});
  for (float x : {-1.8f, 0.0f, 1.8f}) balls.push_back({x, 2.2f, 0, 0.6f});
  add(files, "objects/barrier.shp", shp_text(balls, 0.5f, 20000, 2500));
}

// A length of the field's fence: posts every 6 ft and two rails, and
// balls close enough along it that a bike meets it wherever it comes.
void fence(TrackFiles* files) {
  auto build = [](int post_every) {
    WmMesh m = textured(8);
    const float half = PROPS_FENCE_LENGTH / 2;
    for (int k = 0; k * 6.0f <= PROPS_FENCE_LENGTH; k += post_every) {
      float x = -half + k * 6.0f;
      box(&m, x - 0.2f, 0, -0.2f, x + 0.2f, 3.6f, 0.2f, 0, 0, 0.1f, 1);
    }
    for (float y : {1.2f, 2.8f}) box(&m, -half, y, -0.1f, half, y + 0.6f, 0.1f);
    return m;
  };
  add_model(files, "objects/fence", {build(1)}, {build(2)});
  add(files, "objects/fence.ppm", canvas_ppm(timber_picture()));
  std::vector<ShapeBall> balls;
  for (float x = -PROPS_FENCE_LENGTH / 2 + 0.75f; x < PROPS_FENCE_LENGTH / 2; x += 1.5f) {
    balls.push_back({x, 0.8f, 0, 0.8f});
    balls.push_back({x, 2.4f, 0, 0.8f});
  }
  add(files, "objects/fence.shp", shp_text(balls, 0.5f, 20000, 2500));
}

// The starter's tower: four legs, a deck at 8 ft with a rail, a roof.
void tower(TrackFiles* files) {
  WmMesh m = textured(8);
  for (float x : {-2.6f, 2.3f})
    for (float z : {-2.6f, 2.3f}) box(&m, x, 0, z, x + 0.3f, 8, z + 0.3f, 0, 0, 0.1f, 1);
  box(&m, -3, 8, -3, 3, 8.4f, 3);
  box(&m, -3, 8.4f, 2.8f, 3, 11, 3);
  box(&m, -3, 8.4f, -3, -2.8f, 11, 3);
  box(&m, 2.8f, 8.4f, -3, 3, 11, 3);
  box(&m, -3, 10.6f, -3, 3, 11, -2.8f);
  for (float x : {-3.0f, 2.8f})
    for (float z : {-3.0f, 2.8f}) box(&m, x, 11, z, x + 0.2f, 13, z + 0.2f, 0, 0, 0.1f, 1);
  box(&m, -3.4f, 13, -3.4f, 3.4f, 13.3f, 3.4f);
  add_model(files, "objects/tower", {m}, {});
  add(files, "objects/tower.ppm", canvas_ppm(wood_picture()));
  std::vector<ShapeBall> balls;
  for (float x : {-2.45f, 2.45f})
    for (float z : {-2.45f, 2.45f})
      for (float y : {0.4f, 1.2f, 2.0f}) balls.push_back({x, y, z, 0.4f});
  add(files, "objects/tower.shp", shp_text(balls, 0.6f));
}

// A canopy tent of 10 ft on four posts.
void tent(TrackFiles* files) {
  WmMesh m = textured(4);
  for (float x : {-4.9f, 4.75f})
    for (float z : {-4.9f, 4.75f}) box(&m, x, 0, z, x + 0.15f, 7, z + 0.15f, 0, 0, 0.05f, 1);
  const float r = 5.0f, e = 7.0f, top = 9.0f;
  const float roof[4][3][3] = {{{-r, e, r}, {r, e, r}, {0, top, 0}},
                               {{r, e, r}, {r, e, -r}, {0, top, 0}},
                               {{r, e, -r}, {-r, e, -r}, {0, top, 0}},
                               {{-r, e, -r}, {-r, e, r}, {0, top, 0}}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {0.5f, 1}, {0.5f, 1}};
  for (const auto& face : roof) {
    const float quad[4][3] = {{face[0][0], face[0][1], face[0][2]},
                              {face[1][0], face[1][1], face[1][2]},
                              {face[2][0], face[2][1], face[2][2]},
                              {face[2][0], face[2][1], face[2][2]}};
    wm_quad(&m, quad, uv);
  }
  for (int side = 0; side < 4; side++) {  // the valance below the roof's edge
    float s = side < 2 ? 1.0f : -1.0f;
    if (side % 2 == 0)
      box(&m, -r, e - 0.6f, s * r - 0.02f, r, e, s * r + 0.02f, 0, 0, 1, 0.2f);
    else
      box(&m, s * r - 0.02f, e - 0.6f, -r, s * r + 0.02f, e, r, 0, 0, 1, 0.2f);
  }
  add_model(files, "objects/tent", {m}, {});
  add(files, "objects/tent.ppm", canvas_ppm(canvas_stripes_picture()));
  std::vector<ShapeBall> balls;
  for (float x : {-4.8f, 4.8f})
    for (float z : {-4.8f, 4.8f})
      for (float y : {0.3f, 1.0f}) balls.push_back({x, y, z, 0.3f});
  add(files, "objects/tent.shp", shp_text(balls, 0.6f));
}

// A board that turns to face the camera, its face toward +z.
void board(TrackFiles* files) {
  WmMesh m = textured(16);
  box(&m, -3, 2, -0.1f, 3, 5, 0.1f);
  for (float x : {-2.4f, 2.2f}) box(&m, x, 0, -0.1f, x + 0.2f, 2, 0.1f, 0, 0, 0.05f, 0.1f);
  add_model(files, "objects/board", {m}, {});
  add(files, "objects/board.ppm", canvas_ppm(board_picture()));
  add(files, "objects/board.shp", shp_text({{-2.3f, 0.5f, 0, 0.35f}, {2.3f, 0.5f, 0, 0.35f}}));
}

// A flag pole that stands straight up wherever it is placed.
void flag_pole(TrackFiles* files) {
  WmMesh m = textured(48);
  const float base[3] = {0, 0, 0};
  wm_cylinder(&m, base, 0.12f, 14, 8, false, 0, 1);
  box(&m, 0.1f, 10.5f, -0.02f, 4.1f, 13.5f, 0.02f, 0, 0.5f, 1, 1);
  add_model(files, "objects/flagpole", {m}, {});
  add(files, "objects/flagpole.ppm", canvas_ppm(pole_picture()));
  add(files, "objects/flagpole.shp", shp_text({{0, 0.4f, 0, 0.3f}, {0, 1.2f, 0, 0.3f}}));
}

}  // namespace

void props_statues(TrackFiles* files) {
  hay_bale(files);
  barrier(files);
  fence(files);
  tower(files);
  tent(files);
  board(files);
  flag_pole(files);
}

namespace {

// A conifer: stacked dark triangles on a thin trunk, foot at the bottom.
Canvas pine_picture() {
  Canvas c(64, 128, 0);
  c.rect(29, 100, 35, 128, 0x5a3e24ff);
  for (int k = 0; k < 5; k++) {
    float top = 4 + k * 18, bottom = 40 + k * 16, half = 10 + k * 5;
    const float a[2] = {32, top}, b[2] = {32 - half, bottom}, d[2] = {32 + half, bottom};
    c.triangle(a, b, d, k % 2 ? 0x24502cff : 0x2c5e33ff);
  }
  c.grain(0.18f, 31);
  return c;
}

// A broad tree: clustered round crowns.
Canvas broad_picture(uint32_t leaf, uint32_t seed) {
  Canvas c(128, 128, 0);
  c.rect(58, 70, 70, 128, 0x6a4a2cff);
  c.line(64, 90, 40, 60, 5, 0x6a4a2cff);
  c.line(64, 86, 90, 58, 5, 0x6a4a2cff);
  for (int i = 0; i < 14; i++) {
    float x = 24 + noise_unit(i, 1, seed) * 80, y = 14 + noise_unit(i, 2, seed) * 56;
    float r = 14 + noise_unit(i, 3, seed) * 12;
    c.ellipse(x, y, r, r * 0.9f, i % 3 ? leaf : 0x3d6b2eff);
  }
  c.grain(0.2f, seed);
  return c;
}

// A slim pale-barked tree.
Canvas birch_picture() {
  Canvas c(64, 128, 0);
  c.rect(29, 30, 34, 128, 0xe6e2d6ff);
  for (int y = 40; y < 128; y += 9) c.rect(29, (float)y, 34, (float)y + 2, 0x303030ff);
  for (int i = 0; i < 10; i++) {
    float x = 16 + noise_unit(i, 1, 41) * 32, y = 8 + noise_unit(i, 2, 41) * 60;
    c.ellipse(x, y, 10, 13, i % 2 ? 0x7fa648ff : 0x6a9440ff);
  }
  c.grain(0.15f, 41);
  return c;
}

// A standing spectator in light clothes (the billboard's tint colours
// them), arms as given.
Canvas fan_picture(bool arms_up) {
  Canvas c(32, 64, 0);
  c.rect(11, 34, 15, 63, 0x3a3f55ff);  // legs
  c.rect(17, 34, 21, 63, 0x3a3f55ff);
  c.rect(10, 14, 22, 36, 0xf4f4f4ff);  // shirt
  c.ellipse(16, 9, 5, 5.5f, 0xd9a47eff);
  if (arms_up) {
    c.line(11, 16, 5, 2, 3, 0xf4f4f4ff);
    c.line(21, 16, 27, 2, 3, 0xf4f4f4ff);
  } else {
    c.line(11, 16, 7, 32, 3, 0xf4f4f4ff);
    c.line(21, 16, 25, 32, 3, 0xf4f4f4ff);
  }
  return c;
}

// A fence banner on two stakes: bands and the wordless wheel mark.
Canvas banner_picture() {
  Canvas c(128, 32, 0);
  c.rect(2, 0, 6, 32, 0x6a4a2cff);
  c.rect(122, 0, 126, 32, 0x6a4a2cff);
  c.rect(6, 2, 122, 22, 0x1d3b2aff);
  c.rect(6, 8, 122, 16, 0xe9e4d0ff);
  c.ellipse(64, 12, 8, 8, 0xc8541cff);
  c.ellipse(64, 12, 4, 4, 0xe9e4d0ff);
  return c;
}

// A flagger: a person in a high-visibility vest holding a flag or a board.
enum Hold { HOLD_NONE, HOLD_FLAG_LOW, HOLD_FLAG_UP, HOLD_BOARD_SIDE, HOLD_BOARD_UP, HOLD_WALK };
Canvas flagger_picture(Hold hold, uint32_t flag) {
  Canvas c(64, 128, 0);
  float step = hold == HOLD_WALK ? 6 : 0;
  c.line(28, 74, 26 - step, 126, 6, 0x26324aff);
  c.line(36, 74, 38 + step, 126, 6, 0x26324aff);
  c.rect(22, 34, 42, 76, 0xf0e020ff);  // vest
  c.rect(22, 52, 42, 56, 0xc0c0c0ff);
  c.ellipse(32, 24, 8, 9, 0xd9a47eff);
  c.rect(24, 12, 40, 18, 0x26324aff);  // cap
  c.line(24, 38, 18, 66, 5, 0xf0e020ff);  // left arm down
  switch (hold) {
    case HOLD_NONE:
    case HOLD_WALK: c.line(40, 38, 46, 66, 5, 0xf0e020ff); break;
    case HOLD_FLAG_LOW:
      c.line(40, 38, 48, 64, 5, 0xf0e020ff);
      c.line(48, 64, 60, 80, 2, 0x303030ff);
      c.rect(50, 80, 64, 96, flag);
      break;
    case HOLD_FLAG_UP:
      c.line(40, 38, 50, 14, 5, 0xf0e020ff);
      c.line(50, 14, 54, 0, 2, 0x303030ff);
      c.rect(54, 0, 64, 14, flag);
      break;
    case HOLD_BOARD_SIDE:
      c.line(40, 38, 50, 36, 5, 0xf0e020ff);
      c.rect(48, 24, 62, 48, flag);
      break;
    case HOLD_BOARD_UP:
      c.line(40, 38, 46, 12, 5, 0xf0e020ff);
      c.rect(40, 0, 62, 14, flag);
      break;
  }
  return c;
}

// A chequered flag held up: the race is over.
Canvas finish_flagger_picture() {
  Canvas c = flagger_picture(HOLD_FLAG_UP, 0xffffffff);
  for (int y = 0; y < 14; y += 4)
    for (int x = 54; x < 64; x += 4)
      if (((x - 54) / 4 + y / 4) % 2) c.rect((float)x, (float)y, (float)x + 4, (float)y + 4, 0x000000ff);
  return c;
}

// Radial glows for the flare elements: a soft disc, a ring and a halo.
Canvas glow_picture(int kind) {
  Canvas c(64, 64, 0x000000ff);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      float dx = (x + 0.5f) / 32 - 1, dy = (y + 0.5f) / 32 - 1, r = sqrtf(dx * dx + dy * dy);
      float v = 0;
      if (kind == 0) v = r < 1 ? powf(1 - r, 1.5f) : 0;
      if (kind == 1) v = fmaxf(0, 1 - fabsf(r - 0.8f) / 0.12f);
      if (kind == 2) v = r < 1 ? (1 - r) * (1 - r) * 0.8f + (r < 0.3f ? 0.2f : 0) : 0;
      uint8_t g = (uint8_t)(fminf(1, v) * 255 + 0.5f);
      uint8_t* p = &c.rgba[((size_t)y * 64 + x) * 4];
      p[0] = p[1] = p[2] = g;
    }
  return c;
}

}  // namespace

void props_billboard_pictures(TrackFiles* files) {
  add(files, "objects/tree-pine.png", canvas_png(pine_picture(), true));
  add(files, "objects/tree-broad.png", canvas_png(broad_picture(0x4f7d35ff, 51), true));
  add(files, "objects/tree-autumn.png", canvas_png(broad_picture(0x9c8a34ff, 53), true));
  add(files, "objects/tree-birch.png", canvas_png(birch_picture(), true));
  add(files, "objects/fan-stand.png", canvas_png(fan_picture(false), true));
  add(files, "objects/fan-cheer.png", canvas_png(fan_picture(true), true));
  add(files, "objects/banner.png", canvas_png(banner_picture(), true));
}

void props_flagger_pictures(TrackFiles* files) {
  // The start: board shown sideways, turned up, taken down, the walk
  // aside, standing clear.
  add(files, "flaggers/start-1.png", canvas_png(flagger_picture(HOLD_BOARD_SIDE, 0xe9e4d0ff), true));
  add(files, "flaggers/start-2.png", canvas_png(flagger_picture(HOLD_BOARD_UP, 0xe9e4d0ff), true));
  add(files, "flaggers/start-3.png", canvas_png(flagger_picture(HOLD_NONE, 0), true));
  add(files, "flaggers/start-4.png", canvas_png(flagger_picture(HOLD_WALK, 0), true));
  add(files, "flaggers/start-5.png", canvas_png(flagger_picture(HOLD_NONE, 0), true));
  // The finish line: normal lap, half way, last lap, finished.
  add(files, "flaggers/lap-normal.png", canvas_png(flagger_picture(HOLD_NONE, 0), true));
  add(files, "flaggers/lap-half.png", canvas_png(flagger_picture(HOLD_BOARD_SIDE, 0x2e6fb8ff), true));
  add(files, "flaggers/lap-last.png", canvas_png(flagger_picture(HOLD_FLAG_UP, 0xffffffff), true));
  add(files, "flaggers/lap-done.png", canvas_png(finish_flagger_picture(), true));
  // Beside blind jumps: idle, and waving yellow while a rider is down.
  add(files, "flaggers/gate-idle.png", canvas_png(flagger_picture(HOLD_FLAG_LOW, 0xf2c12eff), true));
  add(files, "flaggers/gate-active.png", canvas_png(flagger_picture(HOLD_FLAG_UP, 0xf2c12eff), true));
}

void props_flare_pictures(TrackFiles* files) {
  add(files, "flare/disc.ppm", canvas_ppm(glow_picture(0)));
  add(files, "flare/ring.ppm", canvas_ppm(glow_picture(1)));
  add(files, "flare/halo.ppm", canvas_ppm(glow_picture(2)));
}

void props_sky(TrackFiles* files, const float sun[3]) {
  const char* names[] = {"sky-n.ppm.gz", "sky-e.ppm.gz", "sky-s.ppm.gz",
                         "sky-w.ppm.gz", "sky-u.ppm.gz", "sky-env.ppm.gz"};
  for (int face = 0; face <= SKY_FACES; face++)
    add(files, names[face], mkdata_gzip(sky_ppm(sky_picture(face, SKY_SIZE, sun), SKY_SIZE, SKY_SIZE)));
}

void props_files(TrackFiles* files, const float sun[3]) {
  props_start_gate(files);
  props_statues(files);
  props_billboard_pictures(files);
  props_flagger_pictures(files);
  props_flare_pictures(files);
  props_sky(files, sun);
}
