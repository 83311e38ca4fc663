// The editor's save as one all-or-none group: a file that cannot be
// replaced leaves the old track whole, and a run stopped after any rename
// of the swap leaves what the next load of the folder reads whole, old or
// new.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "base/data/stream.h"
#include "editor_fixture.h"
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
