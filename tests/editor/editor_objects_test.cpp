// The timing-gate, billboard and statue tools on the generated course.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/util/core.h"
#include "objects_fixture.h"
#include "world/track.h"

namespace {

using Gates = ObjectsTest;
using Billboards = ObjectsTest;
using Statues = ObjectsTest;

void set_checkpoint(int i, float x, float z, float dx, float dz, float radius) {
  Checkpoint& c = g_gates.checkpoints[i];
  c.position[0] = x, c.position[1] = 3, c.position[2] = z;
  c.direction[0] = dx, c.direction[1] = 0.5f, c.direction[2] = dz;
  c.radius = radius;
}

TEST_F(Gates, PressPicksPositionsHandlesAndHalfDiscs) {
  load_course();
  mode(EDIT_TIMING_GATE);
  ASSERT_GE(g_gates.checkpoint_count, 4);
  // The course's own gates out of the way in a row of small ones.
  for (int i = 3; i < g_gates.checkpoint_count; i++) set_checkpoint(i, 100 + 10 * i, 1950, 1, 0, 1);
  set_checkpoint(0, 500, 500, 1, 0, 30);   // handle at (530, 500)
  set_checkpoint(1, 530, 500, 0, 1, 20);   // on 0's handle; its own at (530, 520)
  set_checkpoint(2, 800, 800, 0, 0, 10);   // no horizontal direction: handle on it
  struct Row {
    float x, z;
    int gate, drag;
  } rows[] = {
      {500, 500, 0, EDIT_DRAG_MOVE},   {503, 502, 0, EDIT_DRAG_MOVE},
      {530, 500, 0, EDIT_DRAG_HANDLE},  // gate 0 is tested whole before gate 1
      {530, 520, 1, EDIT_DRAG_HANDLE}, {800, 800, 2, EDIT_DRAG_MOVE},
      {515, 490, 0, EDIT_DRAG_NONE},    // inside the half disc
      {485, 500, -1, EDIT_DRAG_NONE},   // behind it
      {526, 500 - 28, -1, EDIT_DRAG_NONE},  // beyond the radius
      {1000, 1000, -1, EDIT_DRAG_NONE},
  };
  for (const Row& r : rows) {
    tap(r.x, r.z);
    EXPECT_EQ(g_editor.selected_gate, r.gate) << r.x << " " << r.z;
    EXPECT_EQ(g_editor.drag, r.drag) << r.x << " " << r.z;
  }
}

TEST_F(Gates, DragsMoveAndTurnAndLockKeepsThem) {
  load_course();
  mode(EDIT_TIMING_GATE);
  for (int i = 1; i < g_gates.checkpoint_count; i++) set_checkpoint(i, 100 + 10 * i, 1950, 1, 0, 1);
  set_checkpoint(0, 500, 500, 1, 0, 30);
  Checkpoint& c = g_gates.checkpoints[0];

  at(500, 500);
  press();
  at(620, 640);
  frames(3);
  release();
  EXPECT_FLOAT_EQ(c.position[0], 620);
  EXPECT_FLOAT_EQ(c.position[1], 0);
  EXPECT_FLOAT_EQ(c.position[2], 640);
  EXPECT_FLOAT_EQ(c.direction[0], 1);
  EXPECT_FLOAT_EQ(c.direction[1], 0.5f);  // the direction is left as it was

  at(650, 640);  // the handle
  press();
  at(620 + 30, 640 + 40);
  frames();
  EXPECT_FLOAT_EQ(c.direction[0], 30);
  EXPECT_FLOAT_EQ(c.direction[1], 0);
  EXPECT_FLOAT_EQ(c.direction[2], 40);
  EXPECT_FLOAT_EQ(c.radius, 50);
  // Onto the position: no direction, so the gate keeps the last one.
  at(620.0004f, 640);
  frames();
  release();
  EXPECT_FLOAT_EQ(c.direction[0], 30);
  EXPECT_FLOAT_EQ(c.radius, 50);

  // Under the edit lock the checkpoint stays, switch points still change.
  g_terrain->edit_lock = 1;
  at(620, 640);
  press();
  at(300, 300);
  frames(2);
  release();
  EXPECT_FLOAT_EQ(c.position[0], 620);
  g_gates.sequence[0] = GATE_NO_SWITCH_POINT;
  g_editor.selected_gate = 0;
  click(ITEM_SET_SWITCH);
  EXPECT_EQ(g_gates.sequence[0], 0);
  g_terrain->edit_lock = 0;
}

int count_of(int value) {
  int n = 0;
  for (int k = 0; k < g_gates.first_lap_len + g_gates.lap_len; k++) n += g_gates.sequence[k] == value;
  return n;
}

TEST_F(Gates, SwitchPointsOnBothLapsAndTheirSave) {
  load_course();
  mode(EDIT_TIMING_GATE);
  ASSERT_GT(g_gates.first_lap_len, 0);
  ASSERT_GT(g_gates.lap_len, 0);
  int gate = g_gates.sequence[g_gates.first_lap_len] % GATE_NO_SWITCH_POINT;
  g_editor.selected_gate = gate;
  // A switch point in the first lap, not in the normal lap.
  for (int k = 0; k < g_gates.first_lap_len + g_gates.lap_len; k++) {
    int& e = g_gates.sequence[k];
    if (e % GATE_NO_SWITCH_POINT == gate) e = k < g_gates.first_lap_len ? gate : gate + GATE_NO_SWITCH_POINT;
  }
  g_gates.sequence[0] = gate;
  EXPECT_STREQ(editor_objects_panel_line(EDIT_TIMING_GATE), "Switch Point: Mixed");
  click(ITEM_SET_SWITCH);
  EXPECT_STREQ(editor_objects_panel_line(EDIT_TIMING_GATE), "Switch Point: Yes");
  EXPECT_EQ(count_of(gate + GATE_NO_SWITCH_POINT), 0);
  int passages = count_of(gate);
  click(ITEM_CLEAR_SWITCH);
  EXPECT_STREQ(editor_objects_panel_line(EDIT_TIMING_GATE), "Switch Point: No");
  EXPECT_EQ(count_of(gate + GATE_NO_SWITCH_POINT), passages);
  EXPECT_EQ(count_of(gate), 0);
  click(ITEM_SET_SWITCH);

  // A gate no lap passes, and none selected.
  int unused = -1;
  for (int i = 0; i < g_gates.checkpoint_count && unused < 0; i++)
    if (count_of(i) + count_of(i + GATE_NO_SWITCH_POINT) == 0) unused = i;
  if (unused >= 0) {
    g_editor.selected_gate = unused;
    EXPECT_STREQ(editor_objects_panel_line(EDIT_TIMING_GATE), "Gate not referenced");
  }
  g_editor.selected_gate = -1;
  EXPECT_STREQ(editor_objects_panel_line(EDIT_TIMING_GATE), "Gate not referenced");
  click(ITEM_CLEAR_SWITCH);  // nothing selected: nothing changes
  EXPECT_EQ(count_of(gate), passages);

  std::vector<int> sequence(g_gates.sequence, g_gates.sequence + g_gates.first_lap_len + g_gates.lap_len);
  int first_len = g_gates.first_lap_len, checkpoints = g_gates.checkpoint_count;
  int first_switches = 0, switches = 0;
  for (int k = 0; k < (int)sequence.size(); k++)
    (k < first_len ? first_switches : switches) += sequence[k] < GATE_NO_SWITCH_POINT;
  at(1024, 1024);
  editor_key('s', 1);
  ASSERT_STREQ(g_editor.status, "Saved!");
  track_free();
  ASSERT_EQ(track_load(), 1);
  EXPECT_EQ(g_gates.checkpoint_count, checkpoints);
  EXPECT_EQ(g_gates.first_lap_len, first_len);
  EXPECT_EQ(std::vector<int>(g_gates.sequence, g_gates.sequence + g_gates.first_lap_len + g_gates.lap_len),
            sequence);
  EXPECT_EQ(g_gates.first_lap_switches, first_switches);
  EXPECT_EQ(g_gates.lap_switches, switches);
  EXPECT_EQ(gate_segment_count(), first_switches + switches);
  ASSERT_NE(g_line_store, nullptr);
}


// A billboard of the track's own files with a texture name.
int file_board() {
  for (int i = g_first_file_billboard; i < g_billboards.count; i++)
    if (((Billboard*)g_billboards.items)[i].texture_name) return i;
  return -1;
}

TEST_F(Billboards, PicksInTurnAndCopiesWithNameAndTint) {
  load_course();
  mode(EDIT_BILLBOARDS);
  int source = file_board();
  ASSERT_GE(source, 0);
  ASSERT_GT(g_first_file_billboard, 0);
  float ex, ez;
  clear_spot(40, &ex, &ez);

  // As at start the selection is 0, a particle: a press on empty ground
  // places nothing.
  EXPECT_EQ(g_editor.selected_billboard, 0);
  int count = g_billboards.count;
  tap(ex, ez);
  EXPECT_EQ(g_billboards.count, count);

  board(source).r = 10, board(source).g = 200, board(source).b = 30;
  Billboard s = board(source);
  tap(s.x, s.z);
  EXPECT_EQ(g_editor.selected_billboard, source);
  EXPECT_DOUBLE_EQ(g_editor_panel.height.value, s.y_offset);
  tap(ex, ez);
  ASSERT_EQ(g_billboards.count, count + 1);
  const Billboard& c = board(count);
  EXPECT_EQ(g_editor.placed_billboard, count);
  EXPECT_EQ(g_editor.selected_billboard, source);
  EXPECT_FLOAT_EQ(c.x, ex);
  EXPECT_FLOAT_EQ(c.z, ez);
  EXPECT_FLOAT_EQ(c.y_offset, s.y_offset);
  EXPECT_FLOAT_EQ(c.y, terrain_height(g_terrain, ex, ez) + s.y_offset);
  EXPECT_FLOAT_EQ(c.height, s.height);
  EXPECT_FLOAT_EQ(c.width_factor, s.width_factor);
  EXPECT_EQ(c.texture_name, s.texture_name);
  EXPECT_EQ(c.r, 10);
  EXPECT_EQ(c.g, 200);
  EXPECT_EQ(c.b, 30);
  EXPECT_EQ(c.a, 255);
  EXPECT_EQ((int)g_billboard_order.count, 2 * g_billboards.count);

  // A second copy 2 ft from the first: presses between them select one,
  // then the other, then the first again.
  tap(s.x, s.z);
  tap(ex + 2, ez);
  ASSERT_EQ(g_billboards.count, count + 1);  // the copy at ex was near: picked, not copied
  EXPECT_EQ(g_editor.selected_billboard, count);
  EXPECT_EQ(g_editor.placed_billboard, -1);
  tap(s.x, s.z);
  g_editor_panel.spacing.value = 1000;  // no painting between the taps below
  at(ex + 60, ez);
  press();
  release();
  ASSERT_EQ(g_billboards.count, count + 2);
  board(count + 1).x = ex + 2;  // beside the first copy
  std::vector<int> picked;
  for (int k = 0; k < 4; k++) {
    tap(ex + 1, ez);
    picked.push_back(g_editor.selected_billboard);
  }
  EXPECT_EQ(picked, (std::vector<int>{count, count + 1, count, count + 1}));
}

TEST_F(Billboards, PaintingKeepsTheSpacing) {
  load_course();
  mode(EDIT_BILLBOARDS);
  int source = file_board();
  ASSERT_GE(source, 0);
  float ex, ez;
  clear_spot(120, &ex, &ez);
  board(source).height = 4;
  board(source).width_factor = 1.25f;
  struct Row {
    double spacing;
    float height;
    int copies;  // after the press's own
  } rows[] = {{2, 4, 5}, {1, 4, 5}, {0.25, 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.spacing);
    board(source).height = r.height;
    g_editor_panel.spacing.value = r.spacing;
    tap(board(source).x, board(source).z);
    float d = 1.25f * r.height * (float)r.spacing, length = r.height > 0 ? 5.5f * d : 50;
    int count = g_billboards.count;
    at(ex, ez);
    press();
    for (float t = 0; t <= length; t += 0.05f) {
      at(ex + t, ez);
      frames();
    }
    release();
    int placed = g_billboards.count - count;
    ASSERT_EQ(placed, 1 + r.copies);
    for (int i = count; i < g_billboards.count; i++)
      for (int j = count; j < i; j++)
        EXPECT_GE(hypotf(board(i).x - board(j).x, board(i).z - board(j).z), d) << i << " " << j;
    // Clear the strip for the next row.
    at(ex, ez);
    for (int i = 0; i < placed; i++) {
      at(board(g_billboards.count - 1).x, ez);
      editor_key('x', 1);
    }
    ASSERT_EQ(g_billboards.count, count);
  }
}

TEST_F(Billboards, RemovalKeepsParticlesOrderAndSortScratch) {
  load_course();
  mode(EDIT_BILLBOARDS);
  ASSERT_GT(g_billboards.count - g_first_file_billboard, 4);
  float ex, ez;
  clear_spot(30, &ex, &ez);
  // A particle billboard moved onto open ground is never removed.
  Billboard particle = board(0);
  board(0).x = ex, board(0).z = ez;
  int count = g_billboards.count;
  at(ex, ez);
  editor_key(127, 1);
  editor_key('x', 1);
  EXPECT_EQ(g_billboards.count, count);
  board(0) = particle;

  std::vector<const char*> names;
  std::vector<float> xs;
  for (int i = g_first_file_billboard; i < count; i++) names.push_back(board(i).texture_name), xs.push_back(board(i).x);
  g_editor.selected_billboard = g_first_file_billboard + 1;
  for (int k : {3, 1}) {  // list offsets from the first file billboard
    int i = g_first_file_billboard + k;
    Billboard b = board(i);
    at(b.x, b.z);
    // Another billboard may lie nearer: take it out of reach first.
    for (int j = g_first_file_billboard; j < g_billboards.count; j++)
      if (j != i && hypotf(board(j).x - b.x, board(j).z - b.z) < 6) board(j).x += 1000, xs[j - g_first_file_billboard] += 1000;
    editor_key(k == 3 ? 127 : 'x', 1);
    names.erase(names.begin() + k);
    xs.erase(xs.begin() + k);
  }
  ASSERT_EQ(g_billboards.count, count - 2);
  EXPECT_EQ(g_editor.selected_billboard, g_first_file_billboard + 1);  // not renumbered
  EXPECT_EQ((int)g_billboard_order.count, 2 * g_billboards.count);
  for (int i = g_first_file_billboard; i < g_billboards.count; i++) {
    EXPECT_EQ(board(i).texture_name, names[i - g_first_file_billboard]) << i;
    EXPECT_FLOAT_EQ(board(i).x, xs[i - g_first_file_billboard]) << i;
  }
}

TEST_F(Billboards, HeightSliderAndTheWritersRoundTrip) {
  load_course();
  mode(EDIT_BILLBOARDS);
  int source = file_board();
  ASSERT_GE(source, 0);
  float ex, ez;
  clear_spot(30, &ex, &ez);
  // A picture that does not exist: the billboard is not drawn but its copy
  // keeps the name and the tint, and both are saved.
  board(source).texture_name = strutil_intern("@objects/no-such-picture.png");
  board(source).texture = 0;
  board(source).r = 1, board(source).g = 2, board(source).b = 3;
  tap(board(source).x, board(source).z);
  tap(ex, ez);
  int copy = g_billboards.count - 1;
  ASSERT_EQ(board(copy).texture_name, board(source).texture_name);

  // The Height slider at its right end: 50 above the ground.
  g_editor.selected_billboard = copy;
  UiSlider& height = g_editor_panel.height;
  click(ITEM_HEIGHT);
  point(height.bar_x1 - 1, (editor_panel_rect(ITEM_HEIGHT)->y0 + editor_panel_rect(ITEM_HEIGHT)->y1) / 2);
  press();
  release();
  EXPECT_NEAR(height.value, 50, 1);
  EXPECT_FLOAT_EQ(board(copy).y_offset, (float)height.value);
  EXPECT_FLOAT_EQ(board(copy).y, terrain_height(g_terrain, ex, ez) + (float)height.value);

  struct Saved {
    std::string name;
    int r, g, b;
    float x, z, y_offset;
  };
  auto own = [&] {
    std::vector<Saved> list;
    for (int i = g_first_file_billboard; i < g_billboards.count; i++) {
      const Billboard& b = board(i);
      list.push_back({b.texture_name ? b.texture_name : "", b.r, b.g, b.b, b.x, b.z, b.y_offset});
    }
    return list;
  };
  std::vector<Saved> before = own();
  at(1024, 1024);
  editor_key('s', 1);
  ASSERT_STREQ(g_editor.status, "Saved!");
  track_free();
  ASSERT_EQ(track_load(), 1);
  std::vector<Saved> after = own();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); i++) {
    EXPECT_EQ(after[i].name, before[i].name) << i;
    EXPECT_EQ(after[i].r, before[i].r) << i;
    EXPECT_EQ(after[i].g, before[i].g) << i;
    EXPECT_EQ(after[i].b, before[i].b) << i;
    EXPECT_NEAR(after[i].x, before[i].x, 1e-3) << i;
    EXPECT_NEAR(after[i].y_offset, before[i].y_offset, 1e-3) << i;
  }
}

// The last file statue with a shape.
int shaped_statue() {
  for (int i = g_statues.count - 1; i >= g_first_file_statue; i--)
    if (((Statue*)g_statues.items)[i].shape) return i;
  return -1;
}

bool grid_has(float x, float z, int index) {
  const int* found;
  int n = statue_grid_query(x, z, 1, &found);
  return std::find(found, found + n, index) != found + n;
}

TEST_F(Statues, PressDragAndHandleTurn) {
  load_course();
  mode(EDIT_STATUES);
  ASSERT_GT(g_first_file_statue, 0);
  int s2 = shaped_statue(), s1 = g_first_file_statue;
  ASSERT_GT(s2, s1);
  float ex, ez;
  clear_spot(120, &ex, &ez);
  float h = editor_handle_distance();
  // s1's handle and s2's position on one point: positions are tried first.
  statue(s2).x = ex, statue(s2).z = ez;
  statue(s1).angle = 0.5f;
  statue(s1).x = ex + h * sinf(0.5f), statue(s1).z = ez + h * cosf(0.5f);
  tap(ex, ez);
  EXPECT_EQ(g_editor.selected_statue, s2);
  EXPECT_EQ(g_editor.drag, EDIT_DRAG_MOVE);
  statue(s2).x += 500;
  tap(ex, ez);
  EXPECT_EQ(g_editor.selected_statue, s1);
  EXPECT_EQ(g_editor.drag, EDIT_DRAG_HANDLE);
  tap(ex + 30, ez - 60);
  EXPECT_EQ(g_editor.selected_statue, -1);
  EXPECT_EQ(g_editor.drag, EDIT_DRAG_NONE);

  // A drag reseats the statue and bins it where it now stands.
  statue(s2).x = ex;
  statue_grid_rebuild();
  ASSERT_TRUE(grid_has(ex, ez, s2));
  float nx, nz;
  clear_spot(120, &nx, &nz, ex + 700);
  g_terrain->modified = 0;
  at(ex, ez);
  press();
  at(nx, nz);
  frames(2);
  release();
  EXPECT_FLOAT_EQ(statue(s2).x, nx);
  EXPECT_FLOAT_EQ(statue(s2).z, nz);
  EXPECT_FLOAT_EQ(statue(s2).y, terrain_height(g_terrain, nx, nz) + statue(s2).y_offset);
  EXPECT_TRUE(grid_has(nx, nz, s2));
  EXPECT_FALSE(grid_has(ex, ez, s2));
  EXPECT_EQ(g_terrain->modified, 1);

  // Handle turns: a = atan2(x - pointer x, z - pointer z).
  struct Row {
    float old_angle, dx, dz;
    float expected;  // NAN: the turn's own angle
  } rows[] = {
      {0.0f, 10, -20, NAN},
      {3.0f, -15, 5, NAN},
      {3.25f, 10, 10, 3.25f},   // faces the camera: keeps it
      {4.0f, 10, 10, 4.0f},
      {-6.2831853f, 10, 10, NAN},  // at -2 pi: a - 4 pi
      {-7.0f, -10, 3, NAN},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.old_angle);
    Statue& s = statue(s2);
    s.angle = r.old_angle;
    statue_reseat(&s);
    float hx, hz;
    editor_statue_handle(&s, &hx, &hz);
    at(hx, hz);
    press();
    EXPECT_EQ(g_editor.drag, EDIT_DRAG_HANDLE);
    at(s.x + r.dx, s.z + r.dz);
    frames();
    release();
    float a = atan2f(-r.dx, -r.dz);
    float want = !std::isnan(r.expected) ? r.expected : r.old_angle <= -6.2831853f ? a - 12.566371f : a;
    EXPECT_FLOAT_EQ(s.angle, want);
    if (r.old_angle <= -6.2831853f) {
      EXPECT_FLOAT_EQ(s.orientation[1], 0);  // upright: the up column is (0, 1, 0)
      EXPECT_FLOAT_EQ(s.orientation[4], 1);
      EXPECT_FLOAT_EQ(s.orientation[7], 0);
    }
  }
}

TEST_F(Statues, DeleteDuplicateAndInterpolate) {
  load_course();
  mode(EDIT_STATUES);
  float ex, ez;
  clear_spot(200, &ex, &ez);
  int count = g_statues.count;
  // A start-gate statue is never removed.
  Statue gate = statue(0);
  statue(0).x = ex, statue(0).z = ez;
  at(ex, ez);
  editor_key('x', 1);
  editor_key(127, 1);
  EXPECT_EQ(g_statues.count, count);
  statue(0) = gate;

  // A file statue is, with its shape (the sanitizers see the free).
  int victim = shaped_statue();
  const char* after_name = victim + 1 < count ? statue(victim + 1).model_name : nullptr;
  statue(victim).x = ex, statue(victim).z = ez;
  at(ex, ez);
  editor_key(127, 1);
  ASSERT_EQ(g_statues.count, count - 1);
  if (after_name) {
    EXPECT_EQ(statue(victim).model_name, after_name);
  }
  const int* binned;
  int n = statue_grid_query(1024, 1024, 4096, &binned);
  for (int k = 0; k < n; k++) EXPECT_LT(binned[k], g_statues.count);  // rebuilt

  // The last statue duplicated three times; the selection stays.
  int s = g_statues.count - 1;
  Statue& last = statue(s);
  last.x = ex, last.z = ez;
  statue_reseat(&last);
  tap(ex, ez);
  ASSERT_EQ(g_editor.selected_statue, s);
  for (int k = 1; k <= 3; k++) {
    at(ex + 20 * k, ez + 90);
    editor_key('d', 1);
  }
  ASSERT_EQ(g_statues.count, s + 4);
  EXPECT_EQ(g_editor.selected_statue, s);
  for (int k = 1; k <= 3; k++) {
    const Statue& c = statue(s + k);
    EXPECT_FLOAT_EQ(c.x, ex + 20 * k);
    EXPECT_FLOAT_EQ(c.z, ez + 90);
    EXPECT_EQ(c.model_name, statue(s).model_name);
    EXPECT_EQ(c.texture_name, statue(s).texture_name);
    EXPECT_EQ(c.shape_name, statue(s).shape_name);
    EXPECT_FLOAT_EQ(c.angle, statue(s).angle);
    EXPECT_FLOAT_EQ(c.y_offset, statue(s).y_offset);
  }
  if (statue(s + 3).shape) {
    EXPECT_TRUE(grid_has(ex + 60, ez + 90, s + 3));
  }

  // 'i' spaces the copies evenly between the selected and the last.
  statue(s + 3).x = ex + 150, statue(s + 3).z = ez + 30;
  editor_key('i', 1);
  for (int k = 1; k <= 2; k++) {
    EXPECT_NEAR(statue(s + k).x, ex + 150 * k / 3.0f, 1e-3);
    EXPECT_NEAR(statue(s + k).z, ez + 30 * k / 3.0f, 1e-3);
    float x = statue(s + k).x, z = statue(s + k).z;
    EXPECT_FLOAT_EQ(statue(s + k).y, terrain_height(g_terrain, x, z) + statue(s + k).y_offset);
  }
  EXPECT_FLOAT_EQ(statue(s + 3).x, ex + 150);  // the ends stay
  EXPECT_FLOAT_EQ(statue(s).x, ex);

  // Second to last: nothing moves and nothing is said.
  std::vector<float> xs;
  for (int i = 0; i < g_statues.count; i++) xs.push_back(statue(i).x);
  g_editor.selected_statue = g_statues.count - 2;
  editor_key('i', 1);
  EXPECT_STREQ(g_editor.status, "Pressed 0x69 ('i')");
  // Another model after the selection: told, and nothing moves.
  int other = -1;
  for (int i = g_first_file_statue; i < s && other < 0; i++)
    if (statue(i).model_name != statue(s).model_name) other = i;
  ASSERT_GE(other, 0);
  g_editor.selected_statue = other;
  editor_key('i', 1);
  EXPECT_STREQ(g_editor.status, "Bad match for interpolate!");
  for (int i = 0; i < g_statues.count; i++) EXPECT_FLOAT_EQ(statue(i).x, xs[i]) << i;

  // Under the edit lock nothing moves, comes or goes.
  g_terrain->edit_lock = 1;
  g_editor.selected_statue = s;
  statue(s + 1).x = ex + 3;
  xs[s + 1] = ex + 3;
  at(ex, ez);
  press();
  at(ex + 40, ez + 40);
  frames(2);
  release();
  editor_key('d', 1);
  editor_key('i', 1);
  at(ex + 150, ez + 30);
  editor_key('x', 1);
  g_terrain->edit_lock = 0;
  ASSERT_EQ(g_statues.count, s + 4);
  for (int i = 0; i < g_statues.count; i++) EXPECT_FLOAT_EQ(statue(i).x, xs[i]) << i;
}

}  // namespace
