// The editor's save as one all-or-none group: a file that cannot be
// replaced leaves the old track whole, and a run stopped after any rename
// of the swap leaves what the next load of the folder reads whole, old or
// new.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "base/data/stream.h"
#include "editor_fixture.h"
#include "support/data_package.h"
#include "support/files.h"
#include "world/gates.h"
#include "world/objects.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;
using EditorSave = EditorTest;

std::string folder() { return test_home_data_folder() + "edfx/"; }

// Every file of the folder by name, leftovers of a swap included.
Files folder_files() {
  Files files;
  for (const auto& entry : fs::directory_iterator(folder()))
    files[entry.path().filename().string()] = test_read_file(entry.path().string());
  return files;
}

void folder_restore(const Files& files) {
  for (const auto& entry : fs::directory_iterator(folder())) fs::remove(entry.path());
  for (const auto& [name, bytes] : files) test_write_file(folder() + name, bytes);
}

std::string file_names(const Files& files) {
  std::string names;
  for (const auto& item : files) names += item.first + " ";
  return names;
}

// The immutable flag, which even the owner's renames cannot pass.
bool set_immutable(const std::string& path, bool on) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return done;
}

TEST_F(EditorSave, AFileThatCannotBeReplacedLeavesTheOldTrackWhole) {
  load(false);
  editor_key('s', 1);
  ASSERT_STREQ(g_editor.status, "Saved!");
  const Files old = folder_files();
  point(600, 300);
  stroke();
  if (!set_immutable(folder() + "statues", true)) GTEST_SKIP() << "no immutable files here";
  msg_reset_for_test();
  editor_key('s', 1);
  set_immutable(folder() + "statues", false);
  EXPECT_STREQ(g_editor.status, "Save failed!");
  // Byte for byte, and nothing beside: no ".new", ".old" or journal.
  EXPECT_EQ(file_names(folder_files()), file_names(old));
  EXPECT_TRUE(folder_files() == old);
  EXPECT_STREQ(msg_ring_line(1), "Can't open 'statues'\n");
  editor_key('s', 1);
  EXPECT_STREQ(g_editor.status, "Saved!");
}

// The track's writers as the editor's save groups them, the swap stopped
// after `steps` file operations as a killed run would stop; 1 when it ran
// to its end.
int group_save_cut(int steps) {
  data_replace_group_begin();
  int good = billboards_write();
  good = gate_file_write() && good;
  good = terrain_save(g_terrain) && good;
  good = statues_write() && good;
  g_data_replace_steps_left = steps;
  int done = data_replace_group_end(good);
  g_data_replace_steps_left = -1;
  return done;
}

TEST_F(EditorSave, ASwapCutAfterAnyRenameLoadsWholeOldOrNew) {
  // The old track, and the new one a whole save of one stroke makes.
  load(false);
  editor_key('s', 1);
  const Files old = folder_files();
  track_free();
  ASSERT_EQ(track_load(), 1);
  point(600, 300);
  stroke();
  editor_key('s', 1);
  const Files fresh = folder_files();
  ASSERT_FALSE(fresh == old);
  int cuts = 0;
  for (int steps = 0;; steps++) {
    SCOPED_TRACE("cut after " + std::to_string(steps) + " steps");
    ASSERT_LT(steps, 100);
    track_free();
    folder_restore(old);
    ASSERT_EQ(track_load(), 1);
    point(600, 300);
    stroke();
    bool whole = group_save_cut(steps);
    track_free();
    // What the run stopped there left: a journal and a mixed folder.
    Files left = folder_files();
    if (!whole) {
      cuts++;
      EXPECT_TRUE(left.count(".replacing")) << file_names(left);
    }
    ASSERT_EQ(track_load(), 1);
    Files loaded = folder_files();
    EXPECT_TRUE(loaded == old || loaded == fresh) << file_names(loaded);
    if (whole) break;
  }
  // Aside and rename per file, then the clean-up: many cut points.
  EXPECT_GT(cuts, 10);
}

// The next save in the folder settles a stopped swap before it writes.
TEST_F(EditorSave, TheNextSaveSettlesAStoppedSwap) {
  load(false);
  editor_key('s', 1);
  point(600, 300);
  stroke();
  ASSERT_EQ(group_save_cut(5), 0);
  ASSERT_TRUE(fs::exists(folder() + ".replacing"));
  stroke();
  editor_key('s', 1);
  EXPECT_STREQ(g_editor.status, "Saved!");
  const Files saved = folder_files();
  EXPECT_FALSE(saved.count(".replacing"));
  for (const auto& item : saved) {
    const std::string& name = item.first;
    EXPECT_FALSE(name.size() > 4 && (name.ends_with(".new") || name.ends_with(".old"))) << name;
  }
  track_free();
  ASSERT_EQ(track_load(), 1);
  EXPECT_TRUE(folder_files() == saved);
}

}  // namespace

namespace {

// The inflated bytes of a data name, or "<missing>".
std::string data_bytes(const std::string& name) {
  DataStream* stream = data_open(name.c_str(), "rb");
  if (!stream) return "<missing>";
  std::string bytes;
  char block[65536];
  while (size_t n = stream_read(stream, block, sizeof block)) bytes.append(block, n);
  data_close(stream);
  return bytes;
}

// The first track of the data package, loaded with the editor and saved
// without an edit: every file it writes holds the bytes the track had,
// and the track loaded again has the same digest.
TEST_F(EditorSave, TheFirstTrackSavedUntouchedKeepsItsBytesAndDigest) {
  ASSERT_TRUE(test_use_data_package());
  const std::string home = test_home_data_folder() + "ridge/";
  test_remove_folder(home);
  g_track_dir = "ridge";
  g_editor_enabled = 1;
  ASSERT_EQ(track_load(), 1);
  const std::string digest((const char*)g_track_digest, sizeof g_track_digest);
  const char* const files[] = {"billboards", "timing_gates", "terrain.hf", "terrain.png",
                               "shadingx2.ppm", "tilemap", "decals", "statues"};
  std::map<std::string, std::string> before;
  for (const char* f : files) before[f] = data_bytes(std::string("@ridge/") + f);
  editor_key('s', 1);
  EXPECT_STREQ(g_editor.status, "Saved!");
  for (const char* f : files) {
    ASSERT_NE(before[f], "<missing>") << f;
    EXPECT_TRUE(test_read_file(home + f) == before[f]) << f;
  }
  track_free();
  ASSERT_EQ(track_load(), 1);
  EXPECT_EQ(std::string((const char*)g_track_digest, sizeof g_track_digest), digest);
  track_free();
  test_remove_folder(home);
}

// A gradient of heights no terrain file can hold (as a hand-made "edinfo"
// once gave), painted by every gradient brush: the ground is held to what
// a save can write, and the saved track loads.
TEST_F(EditorSave, GradientBrushesPaintOnlyHeightsASaveCanWrite) {
  load(true);
  point(512, 384);
  for (int m : {EDIT_LINEAR_PAINT, EDIT_LINEAR_ADD, EDIT_RADIAL_PAINT, EDIT_RADIAL_ADD}) {
    Gradient* g = editor_gradient_add();
    g->start[0] = 0, g->start[1] = 512, g->end[0] = 1024, g->end[1] = 512;
    editor_gradient_push_point(g, 0, 6e33f, 0);
    editor_gradient_push_point(g, 1024, -6e33f, 0);
    mode(m);
    stroke(3);
  }
  float low = g_terrain->heights[0], high = low;
  for (size_t k = 0; k < count(); k++) {
    ASSERT_LE(fabsf(g_terrain->heights[k]), TERRAIN_HEIGHT_LIMIT) << k;
    low = std::min(low, g_terrain->heights[k]);
    high = std::max(high, g_terrain->heights[k]);
  }
  EXPECT_GT(high - low, 1e29f);
  editor_key('s', 1);
  EXPECT_STREQ(g_editor.status, "Saved!");
  track_free();
  g_editor_enabled = 0;
  EXPECT_EQ(track_load(), 1);
}

// Heights that reach the ground some other way: the save that would write
// a header the loader refuses fails with its line, the old track whole.
TEST_F(EditorSave, ASaveThatWouldWriteAnUnloadableHeaderFails) {
  load(false);
  editor_key('s', 1);
  const Files old = folder_files();
  g_terrain->heights[0] = 3e38f;
  g_terrain->heights[1] = -3e38f;
  msg_reset_for_test();
  editor_key('s', 1);
  EXPECT_STREQ(g_editor.status, "Save failed!");
  EXPECT_STREQ(msg_ring_line(1), "Heights out of range: 'terrain.hf' not saved");
  EXPECT_TRUE(folder_files() == old) << file_names(folder_files());
}

}  // namespace
