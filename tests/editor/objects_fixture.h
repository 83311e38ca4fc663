// The object tools' fixture: the generated n = 7 course (its gates,
// billboards, statues, decals and tile table) loaded with the editor on,
// the pointer put on exact world points by centring the view on them.
#pragma once

#include <cmath>

#include "editor_fixture.h"
#include "tools/trackgen/props.h"
#include "world/gates.h"
#include "world/objects.h"

class ObjectsTest : public EditorTest {
 protected:
  // 128 cells of 16 ft: a 2048-ft field; at Zoom 1 the pick radius is
  // 5.12 ft and the handle distance 40.96 ft.
  // The props' models, pictures and shapes go into the home folder first,
  // so that statues have their shapes (and enter the statue grid).
  void load_course(const char* folder = "objfx") {
    TrackFiles props;
    props_files(&props, TRACKGEN_SUN);
    std::string home = test_home_data_folder();
    for (const auto& [path, bytes] : props) test_write_file(home + path, bytes);
    load(false, 7, 8.0f, folder);
  }

  // The pointer at the middle of the window, the view centred on (x, z).
  void at(float x, float z) {
    point(g_window_width / 2, g_window_height / 2);
    g_editor.centre[0] = x, g_editor.centre[1] = z;
  }
  void press() { editor_key(KEY_CURSOR_LEFT, 1); }
  void release() { editor_key(KEY_CURSOR_LEFT, 0); }
  void frames(int n = 1) {
    for (int k = 0; k < n; k++) editor_frame();
  }
  void tap(float x, float z) {
    at(x, z);
    press();
    release();
  }

  // A point of the field with no own billboard, statue, checkpoint or
  // decal within reach of it, searched from the field's low corner.
  void clear_spot(float reach, float* x, float* z, float from = 300) {
    for (float sz = from; sz < 1750; sz += 16)
      for (float sx = from; sx < 1750; sx += 16)
        if (clear_at(sx, sz, reach)) {
          *x = sx, *z = sz;
          return;
        }
    FAIL() << "no clear spot of reach " << reach;
  }
  bool clear_at(float x, float z, float reach) {
    auto near = [&](float ox, float oz) { return hypotf(ox - x, oz - z) < reach; };
    const Billboard* b = (const Billboard*)g_billboards.items;
    for (int i = g_first_file_billboard; i < g_billboards.count; i++)
      if (near(b[i].x, b[i].z)) return false;
    const Statue* s = (const Statue*)g_statues.items;
    for (int i = 0; i < g_statues.count; i++)
      if (near(s[i].x, s[i].z)) return false;
    for (int i = 0; i < g_gates.checkpoint_count; i++)
      if (near(g_gates.checkpoints[i].position[0], g_gates.checkpoints[i].position[2])) return false;
    const Decal* d = (const Decal*)g_terrain->decals.items;
    for (int i = 0; g_terrain->has_decals && i < g_terrain->decals.count; i++)
      if (near(d[i].x, d[i].z)) return false;
    return true;
  }

  Billboard& board(int i) { return ((Billboard*)g_billboards.items)[i]; }
  Statue& statue(int i) { return ((Statue*)g_statues.items)[i]; }
  Decal& decal(int i) { return ((Decal*)g_terrain->decals.items)[i]; }

  // A press on a panel item (its centre), released at once.
  void click(int item) {
    PanelLayout layout;
    editor_panel_layout(&layout);
    UiRect* r = editor_panel_rect(item);
    point((r->x0 + r->x1) / 2, (r->y0 + r->y1) / 2);
    press();
    release();
  }
};
