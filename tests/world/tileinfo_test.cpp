// The tile lists: "tileinfo" lines against the tables and warnings they
// give, "texturelist" lines, and transition codes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/data/stream.h"
#include "base/gfx/texture.h"
#include "base/util/msg.h"
#include "support/files.h"
#include "support/track_fixture.h"
#include "world/terrain.h"

namespace {

// Turns short tile lists into Terrain tables and compares the tables, and the warnings left in the
// message ring, with what is expected. Text goes through a real file and a DataStream into
// tileinfo_read or texturelist_read, using a fresh Terrain and an emptied ring for each read, so
// cases don't affect one another. The tileinfo cases are mostly rows of a table run by one loop.
// The last test calls tile_transition_code directly, without a file.
std::vector<std::string> told() {
  std::vector<std::string> lines;
  for (int i = 0; i < g_msg_head; i++) lines.push_back(g_msg_ring[i]);
  return lines;
}

// Reads text as "tileinfo" (or "texturelist") into a fresh terrain.
std::unique_ptr<Terrain> read_tiles(const std::string& text, bool texturelist = false) {
  test_write_file(test_home_data_folder() + "tiles/list", text);
  // The ring is emptied before each read, so told() afterwards holds the lines of this read alone.
  msg_reset_for_test();
  tex_reset_for_test();
  std::unique_ptr<Terrain> t(new Terrain{});
  t->render_mode = 2;
  DataStream* stream = data_open("@tiles/list", "rb");
  EXPECT_NE(stream, nullptr);
  if (texturelist) {
    texturelist_read(t.get(), stream);
  } else {
    EXPECT_EQ(tileinfo_read(t.get(), stream), 1);
  }
  data_close(stream);
  return t;
}

// 2^-20, the speed a point gets when its own is 0 or below. Slots after the last point hold speed
// 0, as friction[1] does in the defaults, so a clamped point still differs from an unused slot.
constexpr float LEAST = 1.0f / 1048576.0f;

// One tileinfo text with the exact warnings it gives, in order, and a look at the resulting tiles;
// check may be null when the warnings say enough.
struct TileCase {
  const char* what;
  const char* text;
  std::vector<std::string> warnings;
  void (*check)(const Terrain* t);
};

// In the row with too many points, the bad lines take no slot: friction speeds 1 to 8 fill the
// eight slots, so friction[7] has speed 8, and the ninth good line is dropped with a warning.
const TileCase CASES[] = {
    {"friction in descending speed order comes out ascending",
     "friction 0.9 30\nfriction 1.2 5\nfriction 1.0 10\naddtile\n", {},
     [](const Terrain* t) {
       // Speeds given as 30, 5, 10 are stored as 5, 10, 30, each with its own coefficient; slot 3
       // is unused and holds coefficient 1 at speed 0.
       const FrictionPoint* f = t->tiles[0].friction;
       EXPECT_EQ(f[0].speed, 5);
       EXPECT_EQ(f[0].coefficient, 1.2f);
       EXPECT_EQ(f[1].speed, 10);
       EXPECT_EQ(f[2].speed, 30);
       EXPECT_EQ(f[3].speed, 0);
       EXPECT_EQ(f[3].coefficient, 1);
     }},
    {"defaults", "addtile\n", {},
     [](const Terrain* t) {
       const TileInfo& tile = t->tiles[0];
       EXPECT_EQ(tile.friction[0].coefficient, 1);
       EXPECT_EQ(tile.friction[0].speed, 1);
       EXPECT_EQ(tile.friction[1].speed, 0);
       EXPECT_EQ(tile.roll_resist[0].a, 5);
       EXPECT_EQ(tile.roll_resist[0].b, 15);
       EXPECT_EQ(tile.roll_resist[0].speed, 1);
       // Without a roost line the kind is 0, yet the other fields already hold the defaults that a
       // roost line starts from.
       const RoostType& r = tile.roost[0];
       EXPECT_EQ(r.kind, 0);
       EXPECT_EQ(r.count, 10);
       EXPECT_EQ(r.fast_speed, 64);
       EXPECT_EQ(r.a, 255);
       EXPECT_EQ(r.fade_a, -2);
       EXPECT_EQ(tile.transition_code, 0);
     }},
    {"clamps", "friction -1 0\nroll_resist -1 0 -3\naddtile\n", {},
     [](const Terrain* t) {
       // Negative values become 0, while the speeds 0 and -3 become LEAST.
       EXPECT_EQ(t->tiles[0].friction[0].coefficient, 0);
       EXPECT_EQ(t->tiles[0].friction[0].speed, LEAST);
       EXPECT_EQ(t->tiles[0].roll_resist[0].a, 0);
       EXPECT_EQ(t->tiles[0].roll_resist[0].b, 0);
       EXPECT_EQ(t->tiles[0].roll_resist[0].speed, LEAST);
     }},
    {"bad and too many points",
     "friction 1\nfriction nan 3\nroll_resist 1 2\n"
     "friction 1 1\nfriction 1 2\nfriction 1 3\nfriction 1 4\nfriction 1 5\nfriction 1 6\n"
     "friction 1 7\nfriction 1 8\nfriction 1 9\n"
     "roll_resist 1 1 1\nroll_resist 1 1 2\nroll_resist 1 1 3\nroll_resist 1 1 4\n"
     "roll_resist 1 1 5\nroll_resist 1 1 6\nroll_resist 1 1 7\nroll_resist 1 1 8\nroll_resist 1 1 9\n"
     "addtile\n",
     {"tileinfo warning: bad friction parameters\n", "tileinfo warning: bad friction parameters\n",
      "tileinfo warning: bad roll_resist parameters\n", "tileinfo warning: too many friction points\n",
      "tileinfo warning: too many roll_resist points\n"},
     [](const Terrain* t) { EXPECT_EQ(t->tiles[0].friction[7].speed, 8); }},
    {"roost words",
     "roost count=7 size=\"0.5\" r=300 g=-5 b=12.9 a=2\"00\" fade_r=-256 fade_g=99999 fade_b=1000 "
     "fade_a=-99999 slow_angle=0.25 splash=0\nroost splash=1\naddtile\n",
     {},
     [](const Terrain* t) {
       // Colours are cut to 0..255 and lose their fraction: 300 gives 255, -5 gives 0, 12.9 gives
       // 12. Quotes inside a value are dropped, so 2"00" reads as 200.
       const RoostType& r = t->tiles[0].roost[0];
       EXPECT_EQ(r.kind, 1);
       EXPECT_EQ(r.count, 7);
       EXPECT_EQ(r.size, 0.5f);
       EXPECT_EQ(r.r, 255);
       EXPECT_EQ(r.g, 0);
       EXPECT_EQ(r.b, 12);
       EXPECT_EQ(r.a, 200);
       // Fades are divided by 128 and then held to -128..127: -256 gives -2, 1000 gives 7 (7.8
       // without its fraction), and 99999 gives 781, cut to 127.
       EXPECT_EQ(r.fade_r, -2);
       EXPECT_EQ(r.fade_g, 127);
       EXPECT_EQ(r.fade_b, 7);
       EXPECT_EQ(r.fade_a, -128);
       EXPECT_EQ(r.slow_angle, 0.25f);
       // The splash word picks the kind: 0 gives kind 1 and 1 gives kind 2. Kind 0 marks the end
       // of the roosts.
       EXPECT_EQ(t->tiles[0].roost[1].kind, 2);
       EXPECT_EQ(t->tiles[0].roost[2].kind, 0);
     }},
    {"a fifth roost", "roost\nroost\nroost\nroost\nroost count=3\naddtile\n",
     {"tileinfo warning: too many roost types\n"},
     [](const Terrain* t) { EXPECT_EQ(t->tiles[0].roost[3].count, 10); }},
    {"unknown words and identifiers", "roost wobble=1\n  bogus 12\n\naddtile\n",
     {"tileinfo warning: unknown roost parameter 'wobble=1'\n",
      "tileinfo warning: Unknown identifier 'bogus'\n"},
     nullptr},
    {"CRLF lines and a last line without a newline",
     "texture @a/dirt.png\r\naddtile\r\ntexture @a/grass.png\r\naddtile\r\n"
     "texture @a/dirt-grass-0011.png\r\naddtile",
     {},
     [](const Terrain* t) {
       EXPECT_EQ(t->tile_count, 3);
       // Dirt is tile 0, grass is tile 1 and the digits 0011 make 3. The names match only if the
       // carriage returns are gone from them.
       EXPECT_EQ(t->tiles[2].transition_code, 0 << 16 | 1 << 8 | 3);
     }},
};

TEST(Tileinfo, Table) {
  for (const TileCase& c : CASES) {
    std::unique_ptr<Terrain> t = read_tiles(c.text);
    // Compares the whole list, so an extra warning fails a row as much as a missing one.
    EXPECT_EQ(told(), c.warnings) << c.what;
    if (c.check) {
      SCOPED_TRACE(c.what);
      c.check(t.get());
    }
  }
}

// Every number key warns with its own line and stores 0, also for a
// value that is not finite.
TEST(Tileinfo, EveryBadKeyWarns) {
  const char* const KEYS[] = {"count", "dig", "slip_threshold", "slow_angle", "fast_angle",
                              "slow_speed", "fast_speed", "size", "grow", "drag", "vscale",
                              "randomize", "r", "g", "b", "a", "fade_r", "fade_g", "fade_b",
                              "fade_a"};
  for (const char* key : KEYS)
    for (const char* value : {"x", "inf"}) {
      std::unique_ptr<Terrain> t = read_tiles(std::string("roost ") + key + "=" + value + "\naddtile\n");
      EXPECT_EQ(told(), std::vector<std::string>{std::string("tileinfo warning: bad ") + key + "\n"});
    }
  std::unique_ptr<Terrain> t = read_tiles("roost count=nan\naddtile\n");
  // The default count is 10, so 0 shows that the bad value replaced it.
  EXPECT_EQ(t->tiles[0].roost[0].count, 0);
}

TEST(Texturelist, Lines) {
  std::unique_ptr<Terrain> t = read_tiles(
      "0.8 4 12 a/dirt.png\n   \n  grass.png\r\n1 2 a/dirt-grass-1000.png\n a/dirt-alt1.png", true);
  // Five lines give four tiles: the line of spaces makes none, and the last counts without a
  // newline.
  ASSERT_EQ(t->tile_count, 4);
  const TileInfo& dirt = t->tiles[0];
  EXPECT_EQ(dirt.friction[0].coefficient, 0.8f);
  EXPECT_EQ(dirt.friction[0].speed, 1);
  // The coefficient is also in the last slot, although its speed of 0 marks it as unused.
  EXPECT_EQ(dirt.friction[7].coefficient, 0.8f);
  EXPECT_EQ(dirt.friction[7].speed, 0);
  EXPECT_EQ(dirt.roll_resist[3].a, 4);
  EXPECT_EQ(dirt.roll_resist[3].b, 12);
  EXPECT_EQ(dirt.roost[0].kind, 1);
  EXPECT_EQ(dirt.roost[1].kind, 0);
  // Two numbers are no numbers: the whole line is the name, with 1, 5, 15.
  EXPECT_EQ(t->tiles[2].friction[0].coefficient, 1);
  EXPECT_EQ(t->tiles[2].roll_resist[0].b, 15);
  // A plain tile names itself as both materials, with no corner bits set.
  EXPECT_EQ(t->tiles[1].transition_code, 1 << 16 | 1 << 8);
  // The name's folder part ("1 2 a/") plays no part in matching.
  EXPECT_EQ(t->tiles[2].transition_code, 0 << 16 | 1 << 8 | 8);
  EXPECT_EQ(t->tiles[3].transition_code, 0 << 16 | 0 << 8);  // the variant, its last character kept
}

TEST(Texturelist, NumbersThatAreNotFiniteGiveTheDefaults) {
  // One bad number spoils all three: the second line has a good 0.8, but its friction is still 1.
  std::unique_ptr<Terrain> t = read_tiles("nan 4 12 mud.png\n0.8 inf 12 sand.png\n", true);
  ASSERT_EQ(t->tile_count, 2);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(t->tiles[i].friction[0].coefficient, 1) << i;
    EXPECT_EQ(t->tiles[i].roll_resist[0].a, 5) << i;
    EXPECT_EQ(t->tiles[i].roll_resist[0].b, 15) << i;
  }
  EXPECT_EQ(told(), (std::vector<std::string>{"texturelist warning: bad numbers for 'mud.png'\n",
                                              "texturelist warning: bad numbers for 'sand.png'\n"}));
}

// Materials that would fling the wheels are cut to the bounds, one line
// each; the lower rules stay (tileinfo takes nothing below 0, the
// texturelist takes negatives within the bound).
TEST(Materials, NumbersBeyondTheBoundsAreCut) {
  std::unique_ptr<Terrain> t =
      read_tiles("friction 1e6 1\nroll_resist 1e9 -1e9 1\nroll_resist 100 99 5\naddtile\n");
  EXPECT_EQ(t->tiles[0].friction[0].coefficient, 10);
  EXPECT_EQ(t->tiles[0].roll_resist[0].a, 100);
  // Two rules in turn: -1e9 is cut to -100, which the warning reports, and then raised to 0, since
  // tileinfo keeps nothing negative.
  EXPECT_EQ(t->tiles[0].roll_resist[0].b, 0);
  EXPECT_EQ(t->tiles[0].roll_resist[1].a, 100);
  EXPECT_EQ(told(), (std::vector<std::string>{"tileinfo warning: friction 1e+06 cut to 10\n",
                                              "tileinfo warning: roll resistance 1e+09 cut to 100\n",
                                              "tileinfo warning: roll resistance -1e+09 cut to -100\n"}));
  t = read_tiles("-20 1e8 -3 mud.png\n-0.5 -100 35 sand.png\n", true);
  EXPECT_EQ(t->tiles[0].friction[4].coefficient, -10);
  EXPECT_EQ(t->tiles[0].roll_resist[4].a, 100);
  EXPECT_EQ(t->tiles[0].roll_resist[4].b, -3);
  EXPECT_EQ(t->tiles[1].friction[0].coefficient, -0.5f);
  EXPECT_EQ(t->tiles[1].roll_resist[0].a, -100);
  // Only -20 and 1e8 are reported, both from the first line; -100 in the second lies on the bound
  // and passes unchanged.
  EXPECT_EQ(told().size(), 2u);
}

// At most 256 lines, blank ones counted: a tile after them is not read.
TEST(Texturelist, ReadsAtMost256Lines) {
  std::string text;
  for (int i = 0; i < 200; i++) text += "\n";
  for (int i = 0; i < 56; i++) text += "dirt.png\n";
  std::unique_ptr<Terrain> t = read_tiles(text + "late.png\n", true);
  EXPECT_EQ(t->tile_count, 56);
}

TEST(TransitionCode, Table) {
  char dirt[] = "dirt.png", grass[] = "grass.png", sand[] = "sand.png";
  char* names[] = {dirt, grass, sand};
  // A code is the index of the first name in bits 16 and up, the second in bits 8 to 15, and the
  // four corner digits read as binary: grass-sand-1000 is 1, 2 and 8. An "alt" name repeats its
  // one material. A stray character in the digits leaves the corner bits 0 instead of giving -1,
  // which is kept for names that don't match.
  struct Case {
    const char* name;
    int code;
  } cases[] = {
      {"dirt-grass-0011.png", 0 << 16 | 1 << 8 | 3},
      {"grass-sand-1000.png", 1 << 16 | 2 << 8 | 8},
      {"dirt-grass.png", -1},  // B is matched up to a "-" only
      {"dirt-grass-01x1.png", 0 << 16 | 1 << 8},
      {"sand-alt2.png", 2 << 16 | 2 << 8},
      {"mud-grass-0011.png", -1},
      {"dirt-mud-0011.png", -1},
      {"dirt.png", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(tile_transition_code(c.name, names, 3), c.code) << c.name;
}

}  // namespace
