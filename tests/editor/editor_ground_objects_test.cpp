// The tile painter and the decal tool on the generated course.
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "objects_fixture.h"
#include "tools/trackgen/trackgen.h"
#include "world/decal_bins.h"
#include "world/track.h"

namespace {

using Tiles = ObjectsTest;
using Decals = ObjectsTest;

// Each number serves both as a material and as the tile number of that material's first plain
// tile, which is why the map can be filled with LOAM directly.
constexpr int LOAM = MATERIAL_LOAM, SAND = MATERIAL_SAND, GRASS = MATERIAL_GRASS;

// Rows run along x, with 2 to the power size_log2 cells in each. The reference lets a test set a
// cell as well as read it. Nothing is clamped here, so cx and cz have to be inside the map.
uint8_t& cell(int cx, int cz) { return g_terrain->tile_map[cz * (1 << g_terrain->size_log2) + cx]; }

// The material shown at corner bit of tile.
int corner(int tile, int bit) {
  // The low bits of the code are a mask of corners. A set bit shows the material in bits 8 to 15,
  // a clear one the material in bits 16 to 23. Bit 8 is the corner at low x and low z, 4 at high x
  // and low z, 2 at low x and high z, 1 at high x and high z.
  int code = g_terrain->tiles[tile].transition_code;
  return code & bit ? (code >> 8) & 255 : (code >> 16) & 255;
}

TEST_F(Tiles, FitTable) {
  load_course();
  int side = 1 << g_terrain->size_log2;
  ASSERT_EQ(g_terrain->tile_count, trackgen_tile_count());
  EXPECT_EQ(trackgen_tile_name(trackgen_transition_tile(LOAM, GRASS, 1)), "ground/loam-grass-0001.png");
  int lg = trackgen_transition_tile(LOAM, GRASS, 1);
  // Each row gives the tile present, the column, the material and corners asked for, the two flags
  // and the tile expected. Masks add up: the loam-grass tile 1 given grass at corner 2 becomes 1 |
  // 2 = 3. Loam at corner 8 of plain grass leaves grass at the other three corners, 15 - 8 = 7.
  struct Row {
    int present, cx, material, mask, editing, lock, expected;  // -1: unchanged
  } rows[] = {
      {LOAM, 5, GRASS, 1, 1, 0, lg},
      {lg, 5, GRASS, 1, 1, 0, -1},  // shows it already
      {lg, 5, GRASS, 2, 1, 0, trackgen_transition_tile(LOAM, GRASS, 3)},
      {GRASS, 5, LOAM, 8, 1, 0, trackgen_transition_tile(LOAM, GRASS, 7)},
      {trackgen_plain_tile(LOAM, 2), 5, GRASS, 12, 1, 0, trackgen_transition_tile(LOAM, GRASS, 12)},
      {SAND, 5, GRASS, 1, 1, 0, -1},  // no sand-grass tiles
      {SAND, 5, LOAM, 1, 1, 0, trackgen_transition_tile(SAND, LOAM, 1)},
      {LOAM, 5, GRASS, 1, 1, 1, -1},   // the editor's fit under the edit lock
      {LOAM, 5, GRASS, 1, 0, 1, lg},   // the vehicle's ignores it
      {LOAM, -1, GRASS, 1, 1, 0, -1},  // past the edge: read clamped, never written
      {LOAM, side, GRASS, 1, 1, 0, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.present << " " << r.cx << " " << r.material << " " << r.mask);
    // A negative tile number must not reach the cast to a byte below, which would turn it into
    // some other tile.
    ASSERT_GE(r.present, 0);
    // Columns 0 and side - 1 are filled as well, because a fit just past the edge reads the
    // clamped cell. What it reads is then a tile that would take the change, so a refusal comes
    // from the position alone.
    for (int cx : {0, 5, side - 1}) cell(cx, 7) = (uint8_t)r.present;
    std::vector<uint8_t> before(g_terrain->tile_map, g_terrain->tile_map + side * side);
    g_terrain->edit_lock = r.lock;
    g_terrain->modified = 0;
    int wrote = editor_tile_fit(g_terrain, r.cx, 7, r.material, r.mask, r.editing);
    g_terrain->edit_lock = 0;
    if (r.expected < 0) {
      EXPECT_EQ(wrote, 0);
      EXPECT_EQ(std::vector<uint8_t>(g_terrain->tile_map, g_terrain->tile_map + side * side), before);
      EXPECT_EQ(g_terrain->modified, 0);
    } else {
      EXPECT_EQ(wrote, 1);
      EXPECT_EQ(cell(r.cx, 7), r.expected);
      // Only an edit marks the terrain as modified. The vehicle's fit (editing 0) changes the tile
      // and leaves the flag at 0.
      EXPECT_EQ(g_terrain->modified, r.editing);
    }
  }
}

// Every pair of neighbouring cells shows one material at each shared corner.
void expect_seamless(int x0, int z0, int x1, int z1) {
  // The bounds are inclusive. Each cell is compared with the neighbour at higher x and the one at
  // higher z only, so each pair is checked once and nothing beyond x1 or z1 is read.
  for (int cz = z0; cz <= z1; cz++)
    for (int cx = x0; cx <= x1; cx++) {
      int t = cell(cx, cz);
      if (cx < x1) {
        int r = cell(cx + 1, cz);
        EXPECT_EQ(corner(t, 4), corner(r, 8)) << cx << "," << cz;
        EXPECT_EQ(corner(t, 1), corner(r, 2)) << cx << "," << cz;
      }
      if (cz < z1) {
        int b = cell(cx, cz + 1);
        EXPECT_EQ(corner(t, 2), corner(b, 8)) << cx << "," << cz;
        EXPECT_EQ(corner(t, 1), corner(b, 4)) << cx << "," << cz;
      }
    }
}

TEST_F(Tiles, PaintingBlendsTheNeighbours) {
  load_course();
  mode(EDIT_TILEMAP);
  int side = 1 << g_terrain->size_log2;
  float s = g_terrain->spacing;
  memset(g_terrain->tile_map, LOAM, (size_t)side * side);
  g_editor_panel.tile.value = GRASS;
  g_editor_panel.radius.value = 40;  // 53 ft: a patch some 7 cells across
  at(64 * 16 + 3, 64 * 16 - 5);
  press();
  frames(1);
  release();
  // Counts cells with grass at two opposite corners, 8 and 1, as the inside of the patch. Cells on
  // its border show grass on one side only.
  int grass = 0;
  for (int cz = 50; cz < 78; cz++)
    for (int cx = 50; cx < 78; cx++) grass += corner(cell(cx, cz), 8) == GRASS && corner(cell(cx, cz), 1) == GRASS;
  EXPECT_GT(grass, 9);
  expect_seamless(40, 40, 88, 88);

  // An isolated dab: one cell, its eight neighbours take the touching corners.
  memset(g_terrain->tile_map, LOAM, (size_t)side * side);
  g_editor_panel.radius.value = 1;
  // A cell spans two sample spacings, so odd multiples of s are cell centres: 61 * s is the middle
  // of column 30 and 41 * s the middle of row 20.
  at((2 * 30 + 1) * s, (2 * 20 + 1) * s);
  press();
  frames(1);
  release();
  EXPECT_EQ(corner(cell(30, 20), 8), GRASS);
  EXPECT_EQ(g_terrain->tiles[cell(30, 20)].transition_code, GRASS << 16 | GRASS << 8);
  // Indexed by [dz + 1][dx + 1], each entry holds the corners by which that neighbour touches the
  // dab. The one at (-1, -1) touches with its corner 1, the one at (0, -1) with its two high-z
  // corners, 2 + 1 = 3, and the one at (1, 0) with its two low-x corners, 8 + 2 = 10.
  const int masks[3][3] = {{1, 3, 2}, {5, -1, 10}, {4, 12, 8}};
  for (int dz = -1; dz <= 1; dz++)
    for (int dx = -1; dx <= 1; dx++)
      if (dx || dz) {
        EXPECT_EQ(cell(30 + dx, 20 + dz), trackgen_transition_tile(LOAM, GRASS, masks[dz + 1][dx + 1]))
            << dx << "," << dz;
      }
  int changed = 0;
  for (int k = 0; k < side * side; k++) changed += g_terrain->tile_map[k] != LOAM;
  EXPECT_EQ(changed, 9);
  expect_seamless(25, 15, 35, 25);
}

TEST_F(Tiles, VariantsShadingAndTheSlider) {
  load_course();
  mode(EDIT_TILEMAP);
  float s = g_terrain->spacing;
  EXPECT_EQ(g_editor_panel.tile.max, 3);
  g_editor_panel.tile.value = LOAM;
  g_editor_panel.radius.value = 1;
  std::set<int> chosen;
  // A fixed seed makes each run draw the same sequence from rand. Painting loam over loam still
  // picks a variant anew, and 200 presses leave ample room for each of the three to turn up.
  srand(7);
  for (int k = 0; k < 200; k++) {
    at((2 * 40 + 1) * s, (2 * 40 + 1) * s);
    press();
    frames(1);
    release();
    chosen.insert(cell(40, 40));
  }
  EXPECT_EQ(chosen, (std::set<int>{LOAM, trackgen_plain_tile(LOAM, 1), trackgen_plain_tile(LOAM, 2)}));

  // The brush's rectangle is shaded again (and only it).
  int n = g_terrain->samples;
  // With the shading cleared, a sample that is not black has been computed again. (95, 115) lies
  // about 7 samples from the centre, further than the brush's 5, so it being lit shows that the
  // area is a rectangle and not a circle.
  memset(g_terrain->shading, 0, (size_t)n * n * 3);
  g_editor_panel.radius.value = 30;  // 40 ft: 5 samples either side
  float px = 100 * s, pz = 120 * s;
  at(px, pz);
  press();
  frames(1);
  release();
  auto lit = [&](int i, int j) {
    const uint8_t* p = &g_terrain->shading[((size_t)j * n + i) * 3];
    return p[0] || p[1] || p[2];
  };
  EXPECT_TRUE(lit(100, 120));
  EXPECT_TRUE(lit(95, 115));
  EXPECT_TRUE(lit(105, 125));
  EXPECT_FALSE(lit(108, 120));
  EXPECT_FALSE(lit(100, 112));

  // A "Tile" value kept from a track with more plain tiles is clamped.
  g_editor_panel.tile.value = 40;
  // The panel is global and outlives editor_free, so the 40 is still there when editor_start sets
  // the slider's range for this track.
  editor_free();
  editor_start(nullptr, g_terrain);
  EXPECT_EQ(g_editor_panel.tile.value, 3);
}


using Bins = std::vector<std::vector<int>>;
// One list of decal indices per bin, row by row. Comparing two of these compares the order inside
// each bin too, not just which decals are in it.
Bins bins() {
  Bins out;
  for (auto& row : g_terrain->decal_bins)
    for (GrowArray& bin : row) out.emplace_back((int*)bin.items, (int*)bin.items + bin.count);
  return out;
}
// What a rebuild of every bin gives, the bins left rebuilt.
Bins rebuilt() {
  decal_bins_rebuild(g_terrain);
  return bins();
}

bool found(float x, float z, int index) {
  // Asks for the 2 ft square around the point. A null list means nothing was found.
  const GrowArray* list = decal_query(g_terrain, x - 1, z - 1, x + 1, z + 1);
  for (int k = 0; list && k < list->count; k++)
    if (((const int*)list->items)[k] == index) return true;
  return false;
}

class DecalTest : public ObjectsTest {
 protected:
  float ex = 0, ez = 0;
  void SetUp() override {
    ObjectsTest::SetUp();
    load_course();
    mode(EDIT_DECALS);
    ASSERT_TRUE(g_terrain->has_decals);
    // The tests address decals 0, 1 and 2 by index.
    ASSERT_GT(g_terrain->decals.count, 3);
    clear_spot(120, &ex, &ez);
    g_editor_panel.orientation.current = 0;
    g_editor_panel.hide_different.current = 0;
    g_editor_panel.decal_spacing.value = 0.75;
  }
  // Decal i moved to (x, z) as a file would have it.
  void put(int i, float x, float z, float angle = 0) {
    // The sine and the cosine are stored beside the angle and have to agree with it. The bins go
    // by position, so they are rebuilt after the move.
    Decal& d = decal(i);
    d.x = x, d.z = z, d.angle = angle, d.sin_angle = sinf(angle), d.cos_angle = cosf(angle);
    decal_bins_rebuild(g_terrain);
  }
  int count() const { return g_terrain->decals.count; }
};

TEST_F(DecalTest, PicksMovesAndTurns) {
  put(0, ex, ez, 0.3f);
  g_editor_panel.zoom.value = 8;  // p = 0.5 and h = 4 exactly
  // Selecting another decal first makes a pick of decal 0 visible as a change of selection.
  g_editor.selected_decal = 1;
  int n = count();
  tap(ex + 0.5f, ez);  // at exactly p: not picked, a copy is placed instead
  EXPECT_EQ(g_editor.drag, EDIT_DRAG_NONE);
  EXPECT_EQ(count(), n + 1);
  EXPECT_EQ(g_editor.selected_decal, n);
  editor_key('x', 1);
  ASSERT_EQ(count(), n);
  tap(ex + 0.4999f, ez);
  EXPECT_EQ(g_editor.selected_decal, 0);
  EXPECT_EQ(g_editor.drag, EDIT_DRAG_MOVE);
  // The handle sits behind the decal, at its position less h times (sin, cos) of its angle, here
  // with h = 4 and an angle of 0.3.
  tap(ex - 4 * sinf(0.3f), ez - 4 * cosf(0.3f));
  EXPECT_EQ(g_editor.selected_decal, 0);
  EXPECT_EQ(g_editor.drag, EDIT_DRAG_HANDLE);
  g_editor_panel.zoom.value = 1;

  // A move re-bins the decal; a move below 0.001 leaves it.
  float fx = ex + 600, fz = ez + 500;
  at(ex, ez);
  press();
  at(ex + 0.0009f, ez - 0.0009f);
  frames();
  EXPECT_FLOAT_EQ(decal(0).x, ex);
  EXPECT_FLOAT_EQ(decal(0).z, ez);
  at(fx, fz);
  frames();
  release();
  EXPECT_FLOAT_EQ(decal(0).x, fx);
  EXPECT_TRUE(found(fx, fz, 0));
  EXPECT_FALSE(found(ex, ez, 0));
  EXPECT_EQ(bins(), rebuilt());

  // A turn by the handle: atan2 of the position less the pointer.
  float h = editor_handle_distance();
  at(fx - h * sinf(0.3f), fz - h * cosf(0.3f));
  press();
  EXPECT_EQ(g_editor.drag, EDIT_DRAG_HANDLE);
  at(fx + 30, fz - 10);
  frames();
  // The pointer is at (+30, -10) from the decal, so the position less the pointer is (-30, 10) and
  // the angle is about -1.25. The x part comes first because angles are measured from the z axis:
  // sine goes with x and cosine with z.
  float a = atan2f(-30, 10);
  EXPECT_FLOAT_EQ(decal(0).angle, a);
  EXPECT_FLOAT_EQ(decal(0).sin_angle, sinf(a));
  EXPECT_FLOAT_EQ(decal(0).cos_angle, cosf(a));
  // Less than 0.001 from the present angle: no turn.
  float near = a + 0.0005f;
  // Only the direction from the pointer to the decal counts, so the distance of 50 ft is free to
  // choose.
  at(fx - 50 * sinf(near), fz - 50 * cosf(near));
  frames();
  EXPECT_FLOAT_EQ(decal(0).angle, a);
  release();
}

TEST_F(DecalTest, ScriptedSessionKeepsTheBins) {
  put(0, ex, ez);
  g_editor.selected_decal = 0;
  struct Step {
    char action;  // p press-drag-release to (x2, z2), d, x, X
    float x, z, x2, z2;
    int orientation;
  } steps[] = {
      {'p', ex, ez, ex + 80, ez + 20, 0},      // a move
      {'p', ex + 300, ez, ex + 340, ez + 30, 3},  // painting with Flow2
      {'d', ex + 360, ez + 60, 0, 0, 2},
      {'d', ex + 360, ez + 90, 0, 0, 1},
      {'x', ex + 80, ez + 20, 0, 0, 0},
      {'p', ex + 300, ez + 200, ex + 300, ez + 260, 4},  // painting Uphill
      {'X', ex + 320, ez + 20, 0, 0, 0},
      {'d', ex, ez + 300, 0, 0, 0},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.action);
    g_editor_panel.orientation.current = st.orientation;
    at(st.x, st.z);
    if (st.action == 'p') {
      press();
      // The drag is cut into 40 frames and the bins are compared after each, so a fault is
      // reported at the frame where it appears. The first step moves the decal 80 / 40 = 2 ft in x
      // per frame.
      for (int k = 1; k <= 40; k++) {
        at(st.x + (st.x2 - st.x) * k / 40, st.z + (st.z2 - st.z) * k / 40);
        frames();
        ASSERT_EQ(bins(), rebuilt()) << k;
      }
      release();
    } else {
      editor_key(st.action, 1);
    }
    ASSERT_EQ(bins(), rebuilt());
    ASSERT_GE(g_editor.selected_decal, 0);
    ASSERT_LT(g_editor.selected_decal, count());
  }
}

TEST_F(DecalTest, PaintingSpacingAndFlow2) {
  int s = 0;
  // The spacing setting is a fraction of the decal's size, so length is the distance expected
  // between one painted decal and the next.
  float size = decal(s).size, length = 0.75f * size;
  for (int orientation : {0, 3}) {
    SCOPED_TRACE(orientation);
    // Behind the path: the first flow decal faces back along it.
    put(s, ex - 100, ez - 50);
    g_editor_panel.orientation.current = orientation;
    g_editor.selected_decal = s;
    int first = count();
    at(ex, ez);
    press();
    // The pointer moves 0.05 in x and 0.025 in z each frame, about 0.056 ft in all, or 1.12 steps.
    // A decal can only be placed at a frame, so the gap may overshoot by up to that much, which
    // the limit of 1.2 steps covers.
    float step = 0.05f;
    for (float t = step; t <= 10 * length; t += step) {
      at(ex + t, ez + t * 0.5f);
      frames();
    }
    release();
    ASSERT_GE(count() - first, 9);
    // Starts at the second decal of the stroke, so each one is compared with a predecessor painted
    // in the same stroke.
    for (int i = first + 1; i < count(); i++) {
      const Decal& a = decal(i - 1);
      const Decal& b = decal(i);
      if (orientation == 0) {
        float gap = hypotf(b.x - a.x, b.z - a.z);
        EXPECT_GE(gap, length) << i;
        EXPECT_LE(gap, length + step * 1.2f) << i;
      } else {
        // The new decal's leading point on the last one's trailing point.
        float lead_x = b.x + length / 2 * b.sin_angle, lead_z = b.z + length / 2 * b.cos_angle;
        float tail_x = a.x - length / 2 * a.sin_angle, tail_z = a.z - length / 2 * a.cos_angle;
        EXPECT_LE(hypotf(lead_x - tail_x, lead_z - tail_z), step * 1.2f) << i;
      }
    }
    // Deleting from the end leaves decal s at its index and brings the count back to where the
    // next orientation expects to start. The tiny radius keeps neighbours out of reach.
    while (count() > first) {
      Decal& last = decal(count() - 1);
      at(last.x, last.z);
      editor_decal_delete(0.01f);
    }
  }

  // 'd' with Flow2 puts the leading point on the trailing point exactly.
  g_editor_panel.orientation.current = 3;
  g_editor.selected_decal = s;
  at(ex + 260, ez + 170);
  editor_key('d', 1);
  const Decal& a = decal(s);
  const Decal& b = decal(count() - 1);
  EXPECT_EQ(g_editor.selected_decal, count() - 1);
  EXPECT_NEAR(b.x + length / 2 * b.sin_angle, a.x - length / 2 * a.sin_angle, 1e-4);
  EXPECT_NEAR(b.z + length / 2 * b.cos_angle, a.z - length / 2 * a.cos_angle, 1e-4);
  // Copy with the pointer on the decal itself: its own heading gives the way.
  g_editor_panel.orientation.current = 0;
  // c is a copy, so it keeps the values from before the next placement. The new decal has to lie
  // one length ahead of it along (sin, cos).
  const Decal c = decal(count() - 1);
  at(c.x, c.z);
  editor_key('d', 1);
  const Decal& e = decal(count() - 1);
  EXPECT_NEAR(e.x, c.x + length * c.sin_angle, 1e-3);
  EXPECT_NEAR(e.z, c.z + length * c.cos_angle, 1e-3);
}

TEST_F(DecalTest, RandomAndUphillAngles) {
  g_editor.selected_decal = 0;
  g_editor_panel.orientation.current = 1;
  // Starting beyond the opposite ends makes the first angle replace both.
  float low = 10, high = -10;
  at(ex, ez);
  for (int k = 0; k < 1000; k++) {
    editor_key('d', 1);
    float a = decal(count() - 1).angle;
    ASSERT_TRUE(a >= -3.1416f && a <= 3.1416f) << a;
    low = fminf(low, a), high = fmaxf(high, a);
    // Placing a decal selects it, so the selection goes back to 0 to have each copy made from the
    // same decal.
    g_editor.selected_decal = 0;
  }
  EXPECT_LT(low, -3.0f);
  EXPECT_GT(high, 3.0f);

  // The steepest sample of the field: an uphill decal faces down the slope.
  float bx = 0, bz = 0, best = 0;
  for (float z = 200; z < 1800; z += 24)
    for (float x = 200; x < 1800; x += 24) {
      float n[3];
      terrain_normal(g_terrain, x, z, n);
      // The squared sine of the slope, as the share of the normal that lies in the ground plane.
      // It doesn't depend on the normal's length. The 0.01 required below stands for a sine of
      // 0.1, a slope of nearly 6 degrees.
      float tilt = (n[0] * n[0] + n[2] * n[2]) / (n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      if (tilt > best) best = tilt, bx = x, bz = z;
    }
  ASSERT_GT(best, 0.01f);
  put(0, bx, bz);
  g_editor_panel.orientation.current = 4;
  tap(bx + 0.2f, bz);  // picks decal 0
  ASSERT_EQ(g_editor.selected_decal, 0);
  at(bx, bz);
  editor_key('d', 1);
  const Decal& d = decal(count() - 1);
  float ahead = terrain_height(g_terrain, d.x + 2 * d.sin_angle, d.z + 2 * d.cos_angle);
  float behind = terrain_height(g_terrain, d.x - 2 * d.sin_angle, d.z - 2 * d.cos_angle);
  EXPECT_LT(ahead, behind);
}

TEST_F(DecalTest, DeletionAndItsSelection) {
  // Kinds told apart by texture id (no pictures headless).
  for (int i = 0; i < count(); i++) decal(i).texture = 1;
  int n = count();
  // Five decals along x from the spot, at 0, 10, 20, 60 and 65 ft.
  struct Row {
    const char* name;
    int kinds[5];
    int hide, selected, code;
    float pointer;
    int removed, expected;  // the selection afterwards, from the first of the five
  } rows[] = {
      {"selected removed: the last of its kind", {2, 3, 2, 3, 2}, 0, 0, 127, 0, 1, 3},
      {"the same for the other kind", {2, 3, 2, 3, 2}, 0, 1, 127, 10, 1, 2},
      {"X with Hide different: its kind alone", {2, 3, 2, 3, 2}, 1, 0, 'X', 10, 2, 2},
      {"X: everything within 50", {2, 3, 2, 3, 2}, 0, 1, 'X', 10, 3, 0},
      {"none of its kind left: the last", {2, 3, 2, 2, 2}, 0, 1, 'x', 10, 1, 3},
      {"one removed before it: moves down", {2, 2, 2, 2, 2}, 0, 3, 127, 0, 1, 2},
  };
  const float offsets[5] = {0, 10, 20, 60, 65};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Cutting the count back to n drops what the previous row left, and the five decals are pushed
    // again as copies of decal 0 with their own texture and place. The bins still describe the old
    // list until they are rebuilt.
    g_terrain->decals.count = n;
    for (int k = 0; k < 5; k++) {
      Decal d = decal(0);
      d.texture = r.kinds[k];
      d.x = ex + offsets[k], d.z = ez;
      grow_array_push(&g_terrain->decals, &d);
    }
    decal_bins_rebuild(g_terrain);
    g_editor_panel.hide_different.current = r.hide;
    g_editor.selected_decal = n + r.selected;
    at(ex + r.pointer, ez);
    editor_key(r.code, 1);
    EXPECT_EQ(count(), n + 5 - r.removed);
    EXPECT_EQ(g_editor.selected_decal, n + r.expected);
    EXPECT_EQ(bins(), rebuilt());
  }
  // None left: none selected, and nothing to place from.
  g_editor_panel.hide_different.current = 0;
  at(1024, 1024);
  // The radius reaches over the whole course from its middle.
  editor_decal_delete(4000);
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(g_editor.selected_decal, -1);
  editor_key('d', 1);
  tap(1000, 1000);
  EXPECT_EQ(count(), 0);
}

TEST_F(DecalTest, WithoutDecalsTheModeIsInert) {
  // The list still holds its decals and decal 0 is selected, so it is the flag alone that has to
  // stop the actions.
  g_terrain->has_decals = 0;
  int n = count();
  g_editor.selected_decal = 0;
  tap(ex, ez);
  at(ex + 50, ez);
  editor_key('d', 1);
  editor_key('X', 1);
  editor_key('x', 1);
  g_terrain->has_decals = 1;
  EXPECT_EQ(count(), n);
}

TEST_F(DecalTest, SaveWritesEveryDecalWithItsName) {
  g_editor.selected_decal = 2;
  at(ex, ez);
  editor_key('d', 1);
  at(ex + 40, ez);
  editor_key('d', 1);
  // Names and positions are copied out because track_free takes the decals with it. Order matters
  // too: after the reload, decal i has to be the same one as before.
  std::vector<std::string> names;
  std::vector<float> xs;
  for (int i = 0; i < count(); i++) names.push_back(decal(i).name), xs.push_back(decal(i).x);
  editor_key('s', 1);
  ASSERT_STREQ(g_editor.status, "Saved!");
  track_free();
  ASSERT_EQ(track_load(), 1);
  ASSERT_EQ(count(), (int)names.size());
  for (int i = 0; i < count(); i++) {
    EXPECT_EQ(decal(i).name, names[i]) << i;
    EXPECT_NEAR(decal(i).x, xs[i], 1e-3) << i;
  }
}

}  // namespace
