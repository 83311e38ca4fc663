/*
 * Tests loading, freeing and saving a track from files on disk. Each Track test starts with an
 * empty message ring and a rewritten "fx" folder, may change some of its files, then loads it and
 * checks the globals the loader fills: digest, gates, statues, billboards and flaggers. The digest
 * is compared with one computed here from the same files. Loaded state is global, so a test frees
 * one track before it loads the next, and TearDown frees the last.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/data/stream.h"
#include "base/util/msg.h"
#include "base/util/rmd160.h"
#include "bike/shape.h"
#include "support/gl_context.h"
#include "world/gates.h"
#include "world/lighting.h"
#include "world/objects.h"
#include "world/terrain.h"
#include "world/track.h"
#include "tools/mkdata/kit/kit.h"
#include "world/track_fixture.h"

namespace {

// Two start gates and three checkpoints, so the last checkpoint index is 2. Each start gate also
// puts a statue ahead of those from the statues file.
const char* GATES =
    "startinggate:\n[100 0 60] 0\n[103.5 0 60] 0\n"
    "checkpoints:\n12 [100 0 120] [0 0 1]\n12 [150 0 150] [1 0 0]\n12 [100 0 200] [0 0 -1]\n"
    "firstlap:\n0 100001 2\nnormallap:\n1 2\n";
// The first two statues share one shape file, and the last names files that don't exist.
const char* STATUES =
    "[60 0 60] 0 @fx/box.wm @fx/box.ppm @fx/a.shp\n"
    "[70 0 60] 1 @fx/box.wm null @fx/a.shp\n"
    "[80 0 60] 2 null null @fx/b.shp\n"
    "[90 0 60] 3 @fx/gone.wm @fx/gone.ppm @fx/gone.shp\n";
const char* FLAGGERS =
    "[90 0 50] [95 0 50] 6 0.5 1.5 @fx/s1.ppm @fx/s2.ppm @fx/s3.ppm @fx/s4.ppm @fx/s5.ppm\n"
    "[120 0 50] 6 0.5 @fx/l1.ppm @fx/l2.ppm @fx/l3.ppm @fx/l4.ppm\n"
    "[130 0 150] 6 0.5 0 -5 1 9 @fx/idle.ppm @fx/active.ppm\n";
const char* BILLBOARDS =
    "[40 1 40] 20 0.6 @fx/tree.ppm\n[50 0 40] 6 0.5 #ff8000#@fx/fan.ppm\n";

// A track folder with every file the loader reads, its ground stored ".gz"
// with a "texturelist".
void write_fixture(const std::string& dir) {
  track_write_ground(dir, true, false);
  track_write(dir + "/timing_gates", GATES);
  track_write(dir + "/statues", STATUES);
  track_write(dir + "/flaggers", FLAGGERS);
  track_write(dir + "/billboards", BILLBOARDS);
  track_write(dir + "/lighting", "fog [0.7 0.7 0.8] 0.001\n");
  track_write("startgate.shp", track_shape(2));
  track_write("fx/a.shp", track_shape(1));
  track_write("fx/b.shp", "2\n0 1 0 1 1 2 3\n1 1 0 0.5 1 2 3\n");
}

// The digest the loader must make, from the files on disk.
std::string expected_digest(const std::string& dir) {
  // Hashes the inflated heights rather than the stored gzip bytes, so the result doesn't depend on
  // compression.
  std::string bytes = track_gunzip(track_read(dir + "/terrain.hf.gz"));
  for (const char* file : {"texturelist", "tilemap", "timing_gates", "statues"})
    bytes += track_read(dir + "/" + file);
  // Two gates use startgate.shp and two statues use fx/a.shp, yet each file is hashed once. The
  // concatenation order is part of the expected result.
  bytes += track_read("startgate.shp") + track_read("fx/a.shp") + track_read("fx/b.shp");
  Rmd160Context context;
  rmd160_init(&context);
  rmd160_update(&context, bytes.data(), bytes.size());
  rmd160_final(&context);
  return std::string((const char*)context.digest, RMD160_DIGEST_BYTES);
}

std::string loaded_digest() {
  // The length is passed because a digest may contain zero bytes.
  return std::string((const char*)g_track_digest, RMD160_DIGEST_BYTES);
}

class Track : public ::testing::Test {
 protected:
  // The files are written anew each time because tests overwrite or delete them.
  void SetUp() override {
    msg_reset_for_test();
    write_fixture("fx");
  }
  void TearDown() override {
    track_free();
    g_track_dir = nullptr;
  }
  // A failed load clears g_track_dir, so it is set again before each attempt.
  bool load(const char* dir) {
    g_track_dir = dir;
    return track_load() == 1;
  }
  std::string load_digest(const char* dir) {
    track_free();
    EXPECT_TRUE(load(dir));
    return loaded_digest();
  }
  // The list holds untyped items: the reference is good only while the track is loaded, and i is
  // not checked.
  const Statue& statue(int i) { return ((const Statue*)g_statues.items)[i]; }
  const Billboard& billboard(int i) { return ((const Billboard*)g_billboards.items)[i]; }
};

TEST_F(Track, DigestCoversTheRaceFilesInOrder) {
  ASSERT_TRUE(load("fx"));
  EXPECT_EQ(loaded_digest(), expected_digest("fx"));
  EXPECT_STREQ(g_track_name, "fx");
  // Two start gate statues plus four from the file, so the file's statue n is at index n + 2.
  ASSERT_EQ(g_statues.count, 6);
  EXPECT_EQ(statue(5).shape, nullptr);  // its shape is missing: not digested
  EXPECT_NE(statue(2).shape, statue(3).shape);  // one shape file, two instances
  EXPECT_EQ(statue(2).shape->source, statue(3).shape->source);
  std::string first = loaded_digest();

  EXPECT_EQ(load_digest("fx"), first);  // two loads agree
  // Billboards, lighting and flaggers leave the digest alone; one changed tile byte further down
  // does not.
  track_write("fx/billboards", "[1 1 1] 1 1 @fx/other.ppm\n");
  track_write("fx/lighting", "fog [0 0 0] 0.5\n");
  track_write("fx/flaggers", "");
  EXPECT_EQ(load_digest("fx"), first);
  std::string tiles = track_read("fx/tilemap");
  tiles[100] ^= 1;
  track_write("fx/tilemap", tiles);
  EXPECT_NE(load_digest("fx"), first);
  EXPECT_EQ(loaded_digest(), expected_digest("fx"));
}

TEST_F(Track, HeadlessAndGlLoadsAgree) {
  ASSERT_TRUE(load("fx"));
  std::string headless = loaded_digest();
  track_free();
  GlContext gl;
  ASSERT_TRUE(gl.ok());
  ASSERT_TRUE(load("fx"));
  EXPECT_EQ(loaded_digest(), headless);
}

TEST_F(Track, LoadFreeAndFailure) {
  track_free();  // nothing loaded
  ASSERT_TRUE(load("fx"));
  EXPECT_EQ(g_gates.start_gate_count, 2);
  EXPECT_EQ(g_gates.start_gates[1].statue, 1);
  EXPECT_EQ(g_first_file_statue, 2);
  track_free();
  // With no startinggate section there are no gate statues, and the file's first statue moves from
  // index 2 to 0.
  track_write("fx/timing_gates", "checkpoints: 12 [100 0 120] [0 0 1] firstlap: 0 normallap: 0");
  ASSERT_TRUE(load("fx"));
  EXPECT_EQ(g_gates.start_gate_count, 0);
  EXPECT_EQ(g_first_file_statue, 0);
  track_free();

  // This folder holds nothing but a tilemap, so the required ground files are missing.
  track_write("bare/tilemap", "x");
  EXPECT_FALSE(load("bare"));
  EXPECT_EQ(g_track_dir, nullptr);
  EXPECT_EQ(g_track_name, nullptr);
  EXPECT_EQ(g_billboards.items, nullptr);  // the lists of the failed load are gone
  EXPECT_EQ(g_statue_grid.cells[3][3].items, nullptr);
}

// Every file of the home folder with its size, to see that nothing was
// written.
std::vector<std::string> listing() {
  std::vector<std::string> files;
  // Iteration order is unspecified, hence the sort below. Links to devices, FIFOs and folders are
  // listed with size 0, as only regular files have a size to ask for.
  for (const auto& e : std::filesystem::recursive_directory_iterator(track_home())) {
    std::error_code ignored;
    files.push_back(e.path().string() + " " +
                    std::to_string(e.is_regular_file(ignored) ? e.file_size(ignored) : 0));
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A track folder comes from anyone: a link to a device, a FIFO or a folder
// in a file's place is a missing file, read at once and never waited for.
TEST_F(Track, FilesThatAreNoRegularFilesAreMissing) {
  struct Row {
    const char* file;
    int loads;  // as when the file is missing
  };
  // 1 marks what a track can do without. The terrain.png row still has terrain.hf.gz for its
  // heights, and the tileinfo row still has texturelist.
  const Row rows[] = {{"terrain.hf", 0},   {"terrain.png", 1},  {"shading.ppm", 0},
                      {"texturelist", 0},  {"tilemap", 0},      {"tileinfo", 1},
                      {"decals", 1},       {"timing_gates", 1}, {"flaggers", 1},
                      {"billboards", 1},   {"statues", 1},      {"lighting", 1},
                      {"a.shp", 1}};
  const char* const KINDS[] = {"link to /dev/zero", "FIFO", "folder"};
  for (const Row& row : rows)
    for (const char* kind : KINDS) {
      SCOPED_TRACE(std::string(row.file) + " as a " + kind);
      write_fixture("fx");
      std::string path = track_home() + "fx/" + row.file;
      remove(path.c_str());
      // The .gz goes too, or the terrain.hf row would still find its heights in the compressed
      // copy.
      remove((path + ".gz").c_str());
      // Comparing pointers is enough here, since kind is copied out of KINDS itself.
      if (kind == KINDS[0]) ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
      if (kind == KINDS[1]) ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
      if (kind == KINDS[2]) ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
      std::vector<std::string> before = listing();
      auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(load("fx"), row.loads == 1);
      std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      // Reading /dev/zero never ends and opening a FIFO for reading waits for a writer, so a load
      // that tried either would hang or run past the second.
      EXPECT_LT(took.count(), 1.0);
      EXPECT_EQ(listing(), before);
      track_free();
      // Removes a link itself, not its target. Left in place, the next write_fixture could write
      // through the link or block on the FIFO.
      std::filesystem::remove_all(path);
    }
}

// The digest reads no more than the data layer yields: a file past its
// limit, plain or inflating without end, fails the load with its line.
TEST_F(Track, FilesPastTheSizeLimitFailTheLoad) {
  const int64_t limit = 1 << 20;
  struct Row {
    const char* file;
    std::string bytes;
  };
  // Each goes past 1048576 bytes differently: blanks alone, a small gzip file that inflates to
  // four times the limit, one byte too many, and a complete shape followed by padding.
  const Row rows[] = {{"timing_gates", std::string(limit + 1, ' ')},
                      {"tilemap.gz", mkdata_gzip(std::string(4 * limit, '\0'))},
                      {"statues", std::string(limit, '\n') + "x"},
                      {"a.shp", "1\n0 0 0 1 1 1 1" + std::string(limit, ' ')}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    write_fixture("fx");
    std::string name = row.file;
    // Without the plain tilemap the loader has to take the .gz.
    if (name == "tilemap.gz") remove((track_home() + "fx/tilemap").c_str());
    track_write("fx/" + name, row.bytes);
    g_data_byte_limit = limit;
    msg_reset_for_test();
    EXPECT_FALSE(load("fx"));
    // Restored before the ASSERT below, which leaves the test on failure and would carry the small
    // limit into later tests.
    g_data_byte_limit = DATA_BYTE_LIMIT;
    EXPECT_EQ(g_track_dir, nullptr);
    ASSERT_FALSE(track_messages().empty());
    EXPECT_NE(track_messages().back().find("is larger than any track file can be"), std::string::npos);
    // tilemap.gz is not one of the fixture's files, so write_fixture would not replace it.
    remove((track_home() + "fx/" + name).c_str());
    track_free();
  }
  write_fixture("fx");
  g_data_byte_limit = limit;
  EXPECT_TRUE(load("fx"));  // every file within it
  g_data_byte_limit = DATA_BYTE_LIMIT;
}

TEST_F(Track, Flaggers) {
  struct Case {
    const char* name;
    std::string text;
    bool start, lap;
    std::vector<int> checkpoints;  // of the one gate flagger, empty for none
  } cases[] = {
      {"complete", FLAGGERS, true, true, {0, -1, 1, 2}},
      {"only a start flagger",
       "[90 0 50] [95 0 50] 6 0.5 1.5 @fx/s1.ppm @fx/s2.ppm @fx/s3.ppm @fx/s4.ppm @fx/s5.ppm\n",
       true, false, {}},
      {"a start flagger with three names",
       "[90 0 50] [95 0 50] 6 0.5 1.5 @fx/s1.ppm @fx/s2.ppm @fx/s3.ppm\n", false, false, {}},
      {"a gate flagger without its active texture",
       std::string(FLAGGERS).substr(0, std::string(FLAGGERS).rfind(' ')), true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    track_write("fx/flaggers", c.text);
    track_free();
    ASSERT_TRUE(load("fx"));
    // Billboards are stored as the particle pool, the start flagger, the lap flagger, the gate
    // flagger, then the file's own. The complete case has three flaggers, so the file's first is
    // at PARTICLE_POOL + 3; an incomplete line takes no slot.
    int flagger_boards = (c.start ? 1 : 0) + (c.lap ? 1 : 0) + (c.checkpoints.empty() ? 0 : 1);
    EXPECT_EQ(g_first_file_billboard, PARTICLE_POOL + flagger_boards);
    EXPECT_EQ(g_start_flagger.billboard, c.start ? PARTICLE_POOL : -1);
    // The + 1 holds because every case with a lap flagger also has a start flagger before it.
    EXPECT_EQ(g_lap_flagger.billboard, c.lap ? PARTICLE_POOL + 1 : -1);
    ASSERT_EQ(g_flaggers.count, c.checkpoints.empty() ? 0 : 1);
    if (c.start) {
      EXPECT_FLOAT_EQ(g_start_flagger.walk_end[0], 95);
      EXPECT_FLOAT_EQ(g_start_flagger.walk_time, 1.5f);
      EXPECT_STREQ(billboard(PARTICLE_POOL).texture_name, "@fx/s1.ppm");
    }
    if (!c.checkpoints.empty()) {
      const Flagger& f = *(const Flagger*)g_flaggers.items;
      // The file's 0 -5 1 9 becomes 0 -1 1 2: -5 turns into -1, and 9 into the last of the three
      // checkpoints.
      EXPECT_EQ(std::vector<int>(f.checkpoints, f.checkpoints + 4), c.checkpoints);
      EXPECT_EQ(f.billboard, PARTICLE_POOL + 2);
    }
  }
}

TEST_F(Track, WritersSaveOnlyTheFilesObjectsUnderTheirNames) {
  ASSERT_TRUE(load("fx"));  // headless: no picture loads, two shapes are missing
  // Flagger boards and start gate statues are loaded as well but come from other files, so two
  // billboards and four statues are expected in the output.
  ASSERT_EQ(billboards_write(), 1);
  ASSERT_EQ(statues_write(), 1);
  std::string boards = track_read("fx/billboards"), statues = track_read("fx/statues");
  EXPECT_EQ(boards,
            "[40.000000 1.000000 40.000000] 20.000000 0.600000 @fx/tree.ppm\n"
            "[50.000000 0.000000 40.000000] 6.000000 0.500000 #ff8000#@fx/fan.ppm\n");
  EXPECT_EQ(statues,
            "[60.000000 0.000000 60.000000] 0.000000 @fx/box.wm @fx/box.ppm @fx/a.shp\n"
            "[70.000000 0.000000 60.000000] 1.000000 @fx/box.wm null @fx/a.shp\n"
            "[80.000000 0.000000 60.000000] 2.000000 null null @fx/b.shp\n"
            "[90.000000 0.000000 60.000000] 3.000000 @fx/gone.wm @fx/gone.ppm @fx/gone.shp\n");
  // Loads what was just written and saves it again; equal text shows that the round trip is
  // stable.
  track_free();
  ASSERT_TRUE(load("fx"));
  ASSERT_EQ(billboards_write(), 1);
  ASSERT_EQ(statues_write(), 1);
  EXPECT_EQ(track_read("fx/billboards"), boards);
  EXPECT_EQ(track_read("fx/statues"), statues);
}

}  // namespace
