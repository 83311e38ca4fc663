// The editor's save as one all-or-none group: a file that cannot be
// replaced leaves the old track whole, and a run stopped after any rename
// of the swap leaves what the next load of the folder reads whole, old or
// new.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <atomic>
#include <fstream>
#include <vector>

#include "base/data/stream.h"
#include "support/file_cuts.h"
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

// Every file of the folder by name, leftovers of a swap included; the
// empty lock file that the first save makes is no part of the track.
Files folder_files() {
  Files files;
  for (const auto& entry : fs::directory_iterator(folder())) {
    std::string name = entry.path().filename().string();
    if (name != ".replacing.lock") files[name] = test_read_file(entry.path().string());
  }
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
  EXPECT_STREQ(msg_ring_line(1), "Can't save 'edfx/statues': Operation not permitted\n");
  editor_key('s', 1);
  EXPECT_STREQ(g_editor.status, "Saved!");
}

// What a load after a cut save finds: the old track whole, the new one
// whole, or neither (a mixed folder, or no track at all); *left, whether
// files beyond either track's stay behind.
enum Outcome { ENDED_OLD, ENDED_NEW, ENDED_BROKEN };

Outcome load_outcome(const Files& old, const Files& fresh, bool* left) {
  track_free();
  *left = false;
  if (track_load() != 1) return ENDED_BROKEN;
  const Files loaded = folder_files();
  auto same = [&](const Files& track) {
    for (const Files* names : {&old, &fresh})
      for (const auto& item : *names) {
        auto want = track.find(item.first), got = loaded.find(item.first);
        if ((want == track.end()) != (got == loaded.end())) return false;
        if (want != track.end() && want->second != got->second) return false;
      }
    return true;
  };
  for (const auto& item : loaded) *left = *left || (!old.count(item.first) && !fresh.count(item.first));
  return same(old) ? ENDED_OLD : same(fresh) ? ENDED_NEW : ENDED_BROKEN;
}

// The save of one stroke, killed at file call `at` in a child process;
// true when the cut killed it (else it ran to its end), and *saved when it
// said "Saved!".
bool save_killed_at(int at, bool* saved) {
  pid_t child = fork();
  if (child == 0) {
    file_cuts_arm(FILE_CUT_KILL, folder(), at);
    editor_key('s', 1);
    _exit(strcmp(g_editor.status, "Saved!") == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  *saved = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return WIFEXITED(status) && WEXITSTATUS(status) == FILE_CUT_KILLED;
}

// Every file call of the editor's save of an edited track (the lock, the
// writes, syncs and closes of every file, the journal, the renames and the
// clean-up), cut in turn as a kill and as a failed call: the next load
// finds the old track or the new one whole, the new one only after
// "Saved!", the old one after "Save failed!".
TEST_F(EditorSave, ASaveCutAtAnyFileCallLoadsWholeOldOrNew) {
  // The fixture as written (a coarse ground of the usual size: the cuts
  // are in the files, not in their bytes): the save adds files it did not
  // have.
  load(false, 7, 4.0f);
  const Files old = folder_files();
  point(600, 300);
  stroke();
  file_cuts_arm(FILE_CUT_COUNT, folder(), -1);
  editor_key('s', 1);
  const int calls = file_cuts_disarm();
  ASSERT_STREQ(g_editor.status, "Saved!");
  const Files fresh = folder_files();
  ASSERT_FALSE(fresh == old);
  int ended[2][3] = {}, told_wrong = 0, left_behind[2] = {};
  for (int kill = 0; kill < 2; kill++)
    for (int at = 0; at < calls; at++) {
      SCOPED_TRACE(std::string(kill ? "killed" : "failed") + " at file call " +
                   std::to_string(at));
      track_free();
      folder_restore(old);
      ASSERT_EQ(track_load(), 1);
      point(600, 300);
      stroke();
      bool saved = false;
      if (kill) {
        ASSERT_TRUE(save_killed_at(at, &saved));
      } else {
        file_cuts_arm(FILE_CUT_FAIL, folder(), at);
        editor_key('s', 1);
        file_cuts_disarm();
        saved = strcmp(g_editor.status, "Saved!") == 0;
      }
      bool left = false;
      Outcome outcome = load_outcome(old, fresh, &left);
      ended[kill][outcome]++;
      left_behind[kill] += left;
      EXPECT_NE(outcome, ENDED_BROKEN) << file_names(folder_files());
      EXPECT_FALSE(left) << file_names(folder_files());
      // A kill says nothing; a failed call is told truly.
      if (!kill && outcome != (saved ? ENDED_NEW : ENDED_OLD)) {
        told_wrong++;
        ADD_FAILURE() << (saved ? "Saved!" : "Save failed!") << " and the track ended "
                      << (outcome == ENDED_OLD ? "old" : "new");
      }
    }
  printf("file calls of the save: %d\n", calls);
  for (int kill = 0; kill < 2; kill++)
    printf("%s: %d old, %d new, %d broken; files left behind after %d\n", kill ? "killed" : "failed",
           ended[kill][ENDED_OLD], ended[kill][ENDED_NEW], ended[kill][ENDED_BROKEN],
           left_behind[kill]);
  printf("failed calls told wrong: %d\n", told_wrong);
  // The lock, eleven files written and synced, the journal, the renames.
  EXPECT_GT(calls, 60);
}

// Whether one of the newest lines told is line.
bool told(const std::string& line) {
  for (int back = 1; back <= 8; back++)
    if (line == msg_ring_line(back)) return true;
  return false;
}

// The disk fills as the terrain picture's last bytes go out: the save
// fails, says which file and why, and the old track loads whole. A picture
// cut short some other way fails the load, naming it, rather than loading
// as flat ground.
TEST_F(EditorSave, APictureThatCannotBeWrittenWholeFailsTheSave) {
  load(false);
  editor_key('s', 1);
  const Files old = folder_files();
  point(600, 300);
  stroke();
  msg_reset_for_test();
  file_cuts_arm(FILE_CUT_FAIL, folder() + "terrain.png.new", 0, "fflush fclose");
  editor_key('s', 1);
  file_cuts_disarm();
  EXPECT_STREQ(g_editor.status, "Save failed!");
  EXPECT_TRUE(told("Can't save 'edfx/terrain.png': No space left on device\n"));
  EXPECT_TRUE(folder_files() == old) << file_names(folder_files());
  track_free();
  ASSERT_EQ(track_load(), 1);
  EXPECT_TRUE(folder_files() == old);
  track_free();
  test_write_file(folder() + "terrain.png", old.at("terrain.png").substr(0, old.at("terrain.png").size() - 3652));
  msg_reset_for_test();
  EXPECT_EQ(track_load(), 0);
  EXPECT_TRUE(told("Can't read 'terrain.png'"));
}

// A save killed after its journal: the next save in the folder settles it
// before it writes, and leaves nothing of either swap behind.
TEST_F(EditorSave, TheNextSaveSettlesAStoppedSwap) {
  load(false);
  editor_key('s', 1);
  point(600, 300);
  stroke();
  file_cuts_arm(FILE_CUT_COUNT, folder(), -1);
  editor_key('s', 1);
  const int calls = file_cuts_disarm();
  stroke();
  bool said_saved = false;
  // Well into the renames: the journal is in place.
  ASSERT_TRUE(save_killed_at(calls - 25, &said_saved));
  ASSERT_TRUE(fs::exists(folder() + ".replacing"));
  stroke();
  editor_key('s', 1);
  EXPECT_STREQ(g_editor.status, "Saved!");
  const Files saved = folder_files();
  EXPECT_FALSE(saved.count(".replacing"));
  for (const auto& item : saved) {
    const std::string& name = item.first;
    EXPECT_FALSE(name.ends_with(".new") || name.ends_with(".old") ||
                 name.starts_with(".replacing-"))
        << name;
  }
  track_free();
  ASSERT_EQ(track_load(), 1);
  EXPECT_TRUE(folder_files() == saved);
}

// Whether this process has the folder's lock open: while the child holds
// it, the save waits there.
bool lock_waiting() {
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    fs::path target = fs::read_symlink(entry.path(), error);
    if (!error && target.filename() == ".replacing.lock") return true;
  }
  return false;
}

// Two programs saving one folder at once: the second waits for the first,
// whose save is whole and true before the second's begins; both say
// "Saved!" and the folder loads as the second's save.
TEST_F(EditorSave, ASecondSaverWaitsForTheFirst) {
  load(false);
  editor_key('s', 1);
  point(600, 300);
  stroke();
  // The child has written its group's first file and waits there until
  // the parent's save has begun.
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    close(go[1]);
    data_replace_group_begin();
    int good = billboards_write();
    char byte = 1;
    good = write(ready[1], &byte, 1) == 1 && read(go[0], &byte, 1) == 1 && good;
    good = gate_file_write() && good;
    good = terrain_save(g_terrain) && good;
    good = statues_write() && good;
    good = editor_edinfo_write() && good;
    _exit(data_replace_group_end(good) ? 0 : 1);
  }
  close(ready[1]);
  close(go[0]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  stroke();
  stroke();
  const std::vector<float> second = heights();
  // The child goes on once the parent's save waits for the lock, or has
  // ended (as it would with no lock).
  std::atomic<bool> ended{false}, waited{false};
  std::thread release([&] {
    while (!ended && !(waited = lock_waiting())) usleep(1000);
    char go_byte = 1;
    EXPECT_EQ(write(go[1], &go_byte, 1), 1);
  });
  editor_key('s', 1);
  ended = true;
  release.join();
  int status = 0;
  waitpid(child, &status, 0);
  close(ready[0]);
  close(go[1]);
  EXPECT_TRUE(waited);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_STREQ(g_editor.status, "Saved!");
  // The second save's ground, three strokes deep, is the one loaded.
  track_free();
  ASSERT_EQ(track_load(), 1);
  float step = (g_terrain->max_height - g_terrain->min_height) / 65535;
  float worst = 0;
  for (size_t k = 0; k < count(); k++) worst = std::max(worst, fabsf(g_terrain->heights[k] - second[k]));
  EXPECT_LE(worst, step);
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

// Another program holds the folder's lock and keeps it: a save and a load
// (of a folder with a killed save's leftovers) give up after their wait,
// say so, and change nothing.
TEST_F(EditorSave, ALockHeldByAnotherProgramFailsTheSaveAndTheLoad) {
  load(false);
  point(600, 300);
  stroke();
  const Files old = folder_files();
  int held = open((folder() + ".replacing.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);  // a second open file: the save's lock conflicts
  msg_reset_for_test();
  editor_key('s', 1);
  EXPECT_STREQ(g_editor.status, "Save failed: another program is saving this track");
  EXPECT_TRUE(told("Save failed: another program is saving this track"));
  EXPECT_TRUE(folder_files() == old) << file_names(folder_files());

  ASSERT_TRUE(test_write_file(folder() + "terrain.hf.new", "a killed save's terrain"));
  track_free();
  EXPECT_EQ(track_load(), 0);
  EXPECT_TRUE(told("Can't load the track: another program is saving it"));
  EXPECT_EQ(test_read_file(folder() + "terrain.hf.new"), "a killed save's terrain");
  close(held);
  g_track_dir = "edfx";
  ASSERT_EQ(track_load(), 1);
  EXPECT_FALSE(fs::exists(folder() + "terrain.hf.new"));
}

// A journal that cannot be settled (here one naming a file outside its
// folder) fails the load with the reason and what clears it; the folder
// loads once the journal is gone.
TEST_F(EditorSave, AFolderThatCannotBeSettledIsNotLoaded) {
  load(false);
  ASSERT_TRUE(test_write_file(folder() + ".replacing", "0 ../notes.txt\nend\n"));
  track_free();
  msg_reset_for_test();
  EXPECT_EQ(track_load(), 0);
  EXPECT_STREQ(msg_ring_line(2), "Can't load the track: an interrupted save could not be finished");
  EXPECT_STREQ(msg_ring_line(1), "Its journal \".replacing\" is refused (a name outside its folder): "
                                 "removing it from 'edfx' clears this");
  fs::remove(folder() + ".replacing");
  g_track_dir = "edfx";
  EXPECT_EQ(track_load(), 1);
}
