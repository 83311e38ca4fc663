// The object tools' and the terrain-working vehicle's pictures: each tool
// driven through the editor's keys and steps where the main track has what
// it works on, the view before and after, then the furnished spot in the
// game's own 3-D view.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bike/physics.h"
#include "editor/dozer/dozer.h"
#include "editor/editor.h"
#include "editor/editor_internal.h"
#include "world/camera.h"
#include "world/gates.h"
#include "world/ground_mesh.h"
#include "world/ground_textures.h"
#include "world/objects.h"
#include "world/riders/scene_draw.h"
#include "platform/window.h"
#include "tools/shots/offscreen.h"
#include "world/terrain.h"

int shots_editor_picture(OrbaWindow* window, const std::string& path, int width, int height);
void shots_editor_steps(int count);

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float SCENE_FOV = 110.0f;
// The most frames the scene view draws while it waits for the ground to settle.
constexpr int SCENE_FRAMES = 110;

// These three return the lists' raw arrays. They are called afresh at each use, and an element
// needed after more are added is copied first, because a growing list may move its storage.
Statue* statues() { return (Statue*)g_statues.items; }
Billboard* boards() { return (Billboard*)g_billboards.items; }
Decal* decals() { return (Decal*)g_terrain->decals.items; }

// Zoom is a power of two: 3 shows an eighth of the world's side over the window's height, 4 a
// sixteenth.
void view_on(float x, float z, float zoom) {
  g_editor.centre[0] = x, g_editor.centre[1] = z;
  g_editor_panel.zoom.value = zoom;
}

// The pointer on the pixel over a world point.
void pointer_on(float x, float z) {
  // Works from the current centre and zoom, so view_on has to come first. With 256 ft over a
  // window 800 pixels high, a point 32 ft right of the centre lands 100 pixels right of the
  // middle. Both axes divide by the height, which keeps the scale equal on wide windows.
  float view = g_terrain->world_size / exp2f((float)g_editor_panel.zoom.value);
  g_mouse_x = (int)lroundf((x - g_editor.centre[0]) / view * (float)g_window_height) + g_window_width / 2;
  g_mouse_y = (int)lroundf((z - g_editor.centre[1]) / view * (float)g_window_height) + g_window_height / 2;
}

void press() { editor_key(g_keys.cursor_left, 1); }
void release() { editor_key(g_keys.cursor_left, 0); }
// The step between press and release lets the editor run once with the button held.
void tap(float x, float z) {
  pointer_on(x, z);
  press();
  shots_editor_steps(1);
  release();
}
void key_at(int code, float x, float z) {
  pointer_on(x, z);
  editor_key(code, 1);
}

// A null name matches nothing, so entries without a name are passed over.
bool named(const char* name, const char* part) { return name && strstr(name, part); }

// The material of a plain tile or its variants, -1 for a transition.
int plain_material(int tile) {
  // Two bytes hold the materials and the low byte must be 0: 0x030300 gives 3, while 0x020300
  // mixes two materials and gives -1.
  int code = g_terrain->tiles[tile].transition_code;
  return ((code >> 16) & 255) == ((code >> 8) & 255) && (code & 255) == 0 ? (code >> 16) & 255 : -1;
}

// The tile map runs row by row along x, with z choosing the row. Outside the map the answer is -1,
// as for a transition, so neither passes for a material.
int material_at(float x, float z) {
  int side = 1 << g_terrain->size_log2;
  int cx = (int)(x / g_terrain->cell_size), cz = (int)(z / g_terrain->cell_size);
  if (cx < 0 || cz < 0 || cx >= side || cz >= side) return -1;
  return plain_material(g_terrain->tile_map[cz * side + cx]);
}

// Grass (material 3) all over the square of half-side reach about (x, z).
bool grass_around(float x, float z, float reach) {
  // Samples every 8 ft, both edges included: a reach of 80 tests up to 21 by 21 points and stops
  // at the first that is not grass.
  for (float dz = -reach; dz <= reach; dz += 8)
    for (float dx = -reach; dx <= reach; dx += 8)
      if (material_at(x + dx, z + dz) != 3) return false;
  return true;
}

// Nothing of the track's own within reach of (x, z).
bool open_ground(float x, float z, float reach) {
  float w = g_terrain->world_size;
  if (x < reach || z < reach || x > w - reach || z > w - reach) return false;
  // Billboards before g_first_file_billboard do not count as obstacles, but every statue does.
  for (int i = g_first_file_billboard; i < g_billboards.count; i++)
    if (hypotf(boards()[i].x - x, boards()[i].z - z) < reach) return false;
  for (int i = 0; i < g_statues.count; i++)
    if (hypotf(statues()[i].x - x, statues()[i].z - z) < reach) return false;
  return true;
}

// The open spot nearest to (x, z), in rings of 16 ft.
bool open_spot_near(float x, float z, float reach, float* ox, float* oz) {
  for (float r = 0; r < 600; r += 16)
    for (int k = 0; k < 32; k++) {
      // Rings are tried from the inside out, 32 directions each, so the first hit is nearest to
      // within a ring's width. The search gives up after the ring at 592 ft.
      float a = 2 * PI * (float)k / 32, px = x + r * cosf(a), pz = z + r * sinf(a);
      if (open_ground(px, pz, reach) && grass_around(px, pz, reach)) {
        *ox = px, *oz = pz;
        return true;
      }
    }
  return false;
}

struct Shot {
  OrbaWindow* window;
  std::string out;
  int width, height;
  bool picture(const char* name) {
    return shots_editor_picture(window, out + "/" + name + ".png", width, height);
  }
};

bool gates(Shot& s) {
  // A track without checkpoints has nothing to show, which counts as success; the other tools
  // treat a missing subject the same way.
  if (g_gates.checkpoint_count == 0) return true;
  g_editor.mode = EDIT_TIMING_GATE;
  // A reference, so that the radius printed at the end is the one the drag left; r keeps the old
  // one.
  Checkpoint& c = g_gates.checkpoints[0];
  float r = c.radius;
  // The zoom that makes the view six radii high: a radius of 20 ft in a world of 1920 ft gives
  // log2(16) = 4, a view of 120 ft.
  view_on(c.position[0], c.position[2], log2f(g_terrain->world_size / (6 * r)));
  g_editor.selected_gate = 0;
  if (!s.picture("gates-before")) return false;
  float hx, hz;
  editor_gate_handle(&c, &hx, &hz);
  pointer_on(hx, hz);
  press();
  float a0 = atan2f(hz - c.position[2], hx - c.position[0]);
  // The handle is dragged in 16 small moves, turning 0.7 radians while the pointer goes out to 1.3
  // radii, with an editor step after each so that the drag is followed.
  for (int k = 1; k <= 16; k++) {
    float a = a0 + 0.7f * (float)k / 16, rr = r * (1 + 0.3f * (float)k / 16);
    pointer_on(c.position[0] + rr * cosf(a), c.position[2] + rr * sinf(a));
    shots_editor_steps(1);
  }
  release();
  printf("editor gates: checkpoint 0 radius %.2f -> %.2f, %s\n", r, c.radius,
         editor_objects_panel_line(EDIT_TIMING_GATE));
  return s.picture("gates-after");
}

bool trees(Shot& s, float ox, float oz) {
  int tree = -1;
  for (int i = g_first_file_billboard; i < g_billboards.count && tree < 0; i++)
    if (named(boards()[i].texture_name, "tree-")) tree = i;
  if (tree < 0) return true;
  g_editor.mode = EDIT_BILLBOARDS;
  view_on(ox, oz - 45, 3);
  if (!s.picture("billboards-before")) return false;
  // The tree is picked where it stands, then painted in a row.
  Billboard t = boards()[tree];
  // The view goes to the tree for the pick and then returns to this centre, so that the pictures
  // before and after frame the same ground.
  float cx = g_editor.centre[0], cz = g_editor.centre[1];
  view_on(t.x, t.z, 3);
  tap(t.x, t.z);
  view_on(cx, cz, 3);
  int before = g_billboards.count;
  g_editor_panel.spacing.value = 1;
  pointer_on(ox - 80, oz - 45);
  press();
  // 81 pointer places 2 ft apart, from 80 ft left of the spot to 80 ft right.
  for (int k = 0; k <= 80; k++) {
    pointer_on(ox - 80 + 2 * (float)k, oz - 45);
    shots_editor_steps(1);
  }
  release();
  printf("editor billboards: %d copies of %s\n", g_billboards.count - before, t.texture_name);
  return s.picture("billboards-after");
}

bool bales(Shot& s, int bale, float ox, float oz) {
  g_editor.mode = EDIT_STATUES;
  view_on(ox, oz, 3);
  if (!s.picture("statues-before")) return false;
  Statue b = statues()[bale];
  view_on(b.x, b.z, 3);
  tap(b.x, b.z);  // the bale picked where it stands
  view_on(ox, oz, 3);
  key_at('d', ox - 36, oz);  // a copy, last in the list
  tap(ox - 36, oz);          // picked: every copy after it is its kind
  // The index of the first copy, so count minus first includes it: with 10 statues before, first
  // is 10, and three more copies make 14 - 10 = 4.
  int first = g_statues.count - 1;
  key_at('d', ox - 10, oz + 14);
  key_at('d', ox + 6, oz - 12);
  key_at('d', ox + 20, oz + 8);
  // The last copy taken to the row's end, then the first picked and 'i'.
  pointer_on(ox + 20, oz + 8);
  press();
  pointer_on(ox + 40, oz + 6);
  shots_editor_steps(2);
  release();
  tap(ox - 36, oz);
  key_at('i', ox - 36, oz);
  printf("editor statues: %d copies of %s, status '%s'\n", g_statues.count - first,
         statues()[first].model_name, g_editor.status);
  return s.picture("statues-after");
}

// A patch of loam 15 cells across near (x, z).
bool loam_near(float x, float z, float* lx, float* lz) {
  int side = 1 << g_terrain->size_log2;
  float cell = g_terrain->cell_size;
  for (float r = 0; r < 800; r += 24)
    for (int k = 0; k < 24; k++) {
      float a = 2 * PI * (float)k / 24;
      int cx = (int)((x + r * cosf(a)) / cell), cz = (int)((z + r * sinf(a)) / cell);
      // Eight cells of margin keep the 15 by 15 block tested below, seven cells each way, inside
      // the tile map.
      if (cx < 8 || cz < 8 || cx >= side - 8 || cz >= side - 8) continue;
      bool loam = true;
      for (int j = -7; j <= 7 && loam; j++)
        for (int i = -7; i <= 7 && loam; i++)
          loam = plain_material(g_terrain->tile_map[(cz + j) * side + cx + i]) == 0;
      if (loam) {
        *lx = ((float)cx + 0.5f) * cell, *lz = ((float)cz + 0.5f) * cell;
        return true;
      }
    }
  return false;
}

bool sand(Shot& s, float ox, float oz) {
  float lx, lz;
  if (!loam_near(ox, oz, &lx, &lz)) return true;
  g_editor.mode = EDIT_TILEMAP;
  view_on(lx, lz, 5);
  g_editor_panel.tile.value = 2;  // sand
  g_editor_panel.radius.value = 64;
  pointer_on(lx, lz);
  if (!s.picture("tiles-before")) return false;
  press();
  shots_editor_steps(1);
  release();
  printf("editor tiles: sand into loam at %.0f %.0f\n", lx, lz);
  return s.picture("tiles-after");
}

bool rut(Shot& s, float ox, float oz) {
  if (!g_terrain->has_decals) return true;
  int source = -1;
  float best = 1e9f;
  // Takes the decal nearest to the open spot among those with "rut" in their name.
  for (int i = 0; i < g_terrain->decals.count; i++) {
    float d = hypotf(decals()[i].x - ox, decals()[i].z - oz);
    if (named(decals()[i].name, "rut") && d < best) best = d, source = i;
  }
  if (source < 0) return true;
  Decal r = decals()[source];
  g_editor.mode = EDIT_DECALS;
  // The curve starts beyond the rut, heading away from it.
  float dx = ox - r.x, dz = oz - r.z, d = hypotf(dx, dz);
  dx /= d, dz /= d;
  float px = r.x + dx * 30, pz = r.z + dz * 30, radius = 50;
  // The centre lies square to the heading, so the arc leaves its first point along that heading.
  // For a heading of +x it is 50 ft toward +z, and a growing angle moves the pointer toward +x.
  float centre_x = px - dz * radius, centre_z = pz + dx * radius;
  float a0 = atan2f(pz - centre_z, px - centre_x);
  view_on(px + dx * 25 - dz * 15, pz + dz * 25 + dx * 15, 4);
  if (!s.picture("decals-before")) return false;
  float vx = g_editor.centre[0], vz = g_editor.centre[1];
  view_on(r.x, r.z, 4);
  tap(r.x, r.z);  // the rut picked where it lies
  view_on(vx, vz, 4);
  g_editor_panel.orientation.current = 3;  // "Flow2"
  g_editor_panel.decal_spacing.value = 0.75;
  int before = g_terrain->decals.count;
  pointer_on(px, pz);
  press();
  // 1.3 radians at a radius of 50 ft make a 65-ft arc, walked in 120 moves of about half a foot.
  for (int k = 1; k <= 120; k++) {
    float a = a0 + (float)k / 120 * 1.3f;
    pointer_on(centre_x + radius * cosf(a), centre_z + radius * sinf(a));
    shots_editor_steps(1);
  }
  release();
  printf("editor decals: %d pieces of %s\n", g_terrain->decals.count - before, r.name);
  return s.picture("decals-after");
}

// The steepest 40-ft patch near (x, z), clear of objects: its fall line.
bool slope_near(float x, float z, float* sx, float* sz, float* fx, float* fz) {
  float best = 0;
  for (float r = 0; r < 500; r += 20)
    for (int k = 0; k < 24; k++) {
      float a = 2 * PI * (float)k / 24, px = x + r * cosf(a), pz = z + r * sinf(a);
      if (!open_ground(px, pz, 40) || !grass_around(px, pz, 40)) continue;
      // Height differences over 40 ft, centred on the point: a rise of 6 ft along x alone gives a
      // slope of 6 / 40 = 0.15. Slopes of 0.35 or more are passed over, and the fall line is the
      // gradient reversed.
      float gx = terrain_height(g_terrain, px + 20, pz) - terrain_height(g_terrain, px - 20, pz);
      float gz = terrain_height(g_terrain, px, pz + 20) - terrain_height(g_terrain, px, pz - 20);
      float g = hypotf(gx, gz) / 40;
      if (g > best && g < 0.35f) best = g, *sx = px, *sz = pz, *fx = -gx, *fz = -gz;
    }
  if (best <= 0) return false;
  float l = hypotf(*fx, *fz);
  *fx /= l, *fz /= l;
  return true;
}

bool dozer(Shot& s, float ox, float oz) {
  float x = 0, z = 0, fx = 0, fz = 0;
  // Physics is created only once a slope is found, so this exit has nothing to tear down; the
  // exits below must destroy it.
  if (!slope_near(ox, oz, &x, &z, &fx, &fz) || !physics_create()) return true;
  Dozer* d = dozer_create();
  if (!d) {
    physics_destroy();
    return true;
  }
  // Across the slope: heading along the contour, turned about y.
  float hx = -fz, hz = fx, yaw = atan2f(-hx, -hz);
  dMatrix3 r;
  dRFromAxisAndAngle(r, 0, 1, 0, yaw);
  // The turn is about the world's origin, so it must come before dozer_translate; afterwards it
  // would swing the dozer away from its start. Each body's position is turned as well as its
  // rotation set, which keeps the parts together.
  for (dBodyID b : d->bodies) {
    const dReal* p = dBodyGetPosition(b);
    dVector3 q;
    dMultiply0_331(q, r, p);
    dBodySetPosition(b, q[0], q[1], q[2]);
    dBodySetRotation(b, r);
  }
  float start_x = x - hx * 30, start_z = z - hz * 30;
  dozer_translate(d, start_x, terrain_height(g_terrain, start_x, start_z) + 1.5f, start_z);
  g_editor.mode = EDIT_RAISE;
  view_on(x, z, 4);
  pointer_on(x, z + 200);
  // A failed picture is only remembered here, so that the dozer and the physics are still
  // destroyed below.
  int ok = s.picture("dozer-before");
  std::vector<float> before(g_terrain->heights, g_terrain->heights + (size_t)g_terrain->samples * g_terrain->samples);
  dozer_set_blade_target(d, -0.25f);
  dozer_set_blade_rate(d, -0.5f);
  // Nine seconds in steps of 1/128 s: six with the blade lowered, then three smoothing with it
  // level.
  for (int k = 0; k < 9 * 128; k++) {
    if (k == 6 * 128) {
      dozer_set_tool(d, DOZER_SMOOTH);
      dozer_set_blade_rate(d, 0);
      dozer_set_blade_target(d, 0);
    }
    dozer_drive(d, 5);
    dozer_blade_step(d);
    dozer_step(d);
    dWorldStep(g_world, 1.0 / 128);
    // Contact joints hold for one step; left in the group, they would go on acting in the next.
    dJointGroupEmpty(g_contact_group);
  }
  int changed = 0;
  for (size_t k = 0; k < before.size(); k++) changed += g_terrain->heights[k] != before[k];
  // This points into the body's own storage, so it is read before dozer_destroy.
  const dReal* c = dBodyGetPosition(dozer_chassis_body(d));
  printf("editor dozer: from %.0f %.0f to %.0f %.0f, %d samples worked\n", start_x, start_z, c[0],
         c[2], changed);
  dozer_destroy(d);
  physics_destroy();
  ground_lod_step(g_terrain);
  return ok && s.picture("dozer-after");
}

// The furnished spot from a few feet up, in the game's own view.
bool scene(Shot& s, float ox, float oz) {
  float eye[3] = {ox, 0, oz + 75};
  eye[1] = terrain_height(g_terrain, eye[0], eye[2]) + 16;
  float target = terrain_height(g_terrain, ox, oz - 10);
  float rotation[9];
  // The point looked at is 75 + 10 = 85 ft ahead of the eye. On level ground the eye is 16 ft
  // above it, which tilts the view down by atan(16 / 85), about 11 degrees.
  camera_from_angles(rotation, -atan2f(eye[1] - target, 85), PI);  // towards -z, a little down
  std::string path = s.out + "/scene-objects.png";
  for (int frames = 0;; frames++) {
    OrbaFrame* frame = orba_frame_begin(s.window);
    if (!frame) return false;
    scene_set_projection((float)s.width, (float)s.height, SCENE_FOV);
    scene_draw(eye, rotation, SCENE_FOV, -1);
    // Frames are drawn until the ground has settled or the limit is reached, and only the last one
    // is written.
    bool done = frames + 1 >= SCENE_FRAMES || shots_ground_settled(g_terrain);
    int written = !done || shots_frame_write(path.c_str(), s.width, s.height);
    orba_frame_end(s.window);
    if (!written) return false;
    if (done) return true;
  }
}

}  // namespace

int shots_editor_objects(OrbaWindow* window, const std::string& out, int width, int height) {
  Shot s = {window, out, width, height};
  int bale = -1;
  for (int i = g_first_file_statue; i < g_statues.count && bale < 0; i++)
    if (named(statues()[i].model_name, "haybale")) bale = i;
  // The search for an open spot starts at the first hay bale from the track's file, or at the
  // middle of the world when there is none.
  float ox = g_terrain->world_size / 2, oz = ox;
  if (bale >= 0) ox = statues()[bale].x, oz = statues()[bale].z;
  if (!open_spot_near(ox, oz, 80, &ox, &oz)) return 0;
  // The tools run in turn on the same track and their work stays, so the scene at the end shows it
  // together. The first failure stops the rest, and bales are skipped when the track has none to
  // copy.
  if (!gates(s) || !trees(s, ox, oz) || (bale >= 0 && !bales(s, bale, ox, oz)) || !sand(s, ox, oz) ||
      !rut(s, ox, oz) || !dozer(s, ox, oz))
    return 0;
  g_editor.mode = EDIT_RAISE;
  return scene(s, ox, oz);
}
