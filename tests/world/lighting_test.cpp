/*
 * Feeds short lighting texts through lighting_read and checks what they leave in the globals
 * g_lighting and g_lens_flares, and which messages they log. One table drives it: each row holds a
 * name, a text and a check, and the rows run in order inside a single GL context. The globals
 * carry over from row to row, so the order matters where a value outlives a read. Textures are
 * compared by the number tex_load gives for the same name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "base/gfx/texture.h"
#include "base/util/msg.h"
#include "support/gl_context.h"
#include "world/lighting.h"
#include "world/track_fixture.h"

namespace {

// The pixel data is 4 * 4 pixels of 3 bytes each, 48 in all, every byte 0x7f.
std::string small_ppm() { return "P6\n4 4\n255\n" + std::string(48, '\x7f'); }

class LightingFile : public ::testing::Test {
 protected:
  // The default sky is loaded by name, so its six pictures must be on disk before the first read.
  // Only files are written here, since the GL context is made later, in the test body.
  void SetUp() override {
    for (const char* face : {"n", "e", "s", "w", "u", "env"})
      track_write(std::string("sky-") + face + ".ppm", small_ppm());
    track_write("own-sky.ppm", small_ppm());
    track_write("flare.ppm", small_ppm());
    msg_reset_for_test();
  }
  void TearDown() override { lighting_free(); }
  // Reads text as a track's "lighting" (a missing file for null).
  void read(const char* text) {
    // Each text overwrites the same file. For null nothing is written, and the name read is one
    // the fixture never creates.
    if (text) track_write("lt/lighting", text);
    lighting_read(text ? "@lt/lighting" : "@lt/none");
  }
};

void expect_vector(const float* v, float x, float y, float z) {
  EXPECT_FLOAT_EQ(v[0], x);
  EXPECT_FLOAT_EQ(v[1], y);
  EXPECT_FLOAT_EQ(v[2], z);
}

// About 0.577, each component of the unit vector along (1, 1, 1).
const float ROOT3 = 1 / sqrtf(3);

// Fog is left out because its colour survives from one read to the next, so it has no fixed
// default to compare with.
void expect_defaults_beside_fog() {
  expect_vector(g_lighting.sun_vector, ROOT3, ROOT3, ROOT3);
  expect_vector(g_lighting.sun_color, 1, 1, 1);
  expect_vector(g_lighting.ambient, 0.5f, 0.5f, 0.5f);
  EXPECT_EQ(g_lighting.sky_n, tex_load("@sky-n.ppm"));
  EXPECT_EQ(g_lighting.sky_env, tex_load("@sky-env.ppm"));
}

TEST_F(LightingFile, Cases) {
  GlContext gl;
  ASSERT_TRUE(gl.ok());
  // Without this, a failed load would give 0 on both sides of the later comparisons and they would
  // pass.
  ASSERT_NE(tex_load("@sky-n.ppm"), 0);
  struct Case {
    const char* name;
    const char* text;
    std::function<void()> check;
  };
  // The second row needs the first one's fog colour, so keep them adjacent. In the tiny sun row
  // the length is 5e-39, a 3-4-5 triangle, which gives 0.6 and -0.8; in the huge one 0.4 / 1e38
  // leaves 4e-39.
  const Case cases[] = {
      {"only fog", "fog [0.5 0.6 0.7] 0.002\n",
       [] {
         expect_defaults_beside_fog();
         expect_vector(g_lighting.fog_color, 0.5f, 0.6f, 0.7f);
         EXPECT_FLOAT_EQ(g_lighting.fog_density, 0.002f);
         EXPECT_EQ(g_lens_flares.count, 0);
       }},
      {"no fog line after a foggy track", "sun_vector [0 2 0]\n",
       [] {
         expect_vector(g_lighting.sun_vector, 0, 1, 0);
         // The density goes back to 0 on every read, which turns a previous track's fog off even
         // though its colour stays.
         EXPECT_EQ(g_lighting.fog_density, 0);
         expect_vector(g_lighting.fog_color, 0.5f, 0.6f, 0.7f);  // kept from the last track
       }},
      {"a ninth element is ignored",
       "flare_element [0 1] [1 1 1] 0.1 @flare.ppm\nflare_element [0 1] [1 1 1] 0.1 @flare.ppm\n"
       "flare_element [0 1] [1 1 1] 0.1 @flare.ppm\nflare_element [0 1] [1 1 1] 0.1 @flare.ppm\n"
       "flare_element [0 1] [1 1 1] 0.1 @flare.ppm\nflare_element [0 1] [1 1 1] 0.1 @flare.ppm\n"
       "flare_element [0 1] [1 1 1] 0.1 @flare.ppm\nflare_element [0 1] [1 1 1] 0.1 @flare.ppm\n"
       "flare_element [0.5 2] [1 0 0] 9 @flare.ppm\nflare_vector [1 1 1]\n"
       "flare_element [0 -1] [0 0 1] 0.3 @flare.ppm\nflare_point [5 6 7]\n",
       [] {
         // Elements collect until a flare_vector or flare_point line closes the flare, so the text
         // makes two. The assert guards the indexing below and leaves only this lambda; later rows
         // still run.
         ASSERT_EQ(g_lens_flares.count, 2);
         const LensFlare* f = (const LensFlare*)g_lens_flares.items;
         EXPECT_EQ(f[0].element_count, 8);
         EXPECT_EQ(f[0].direction, 1);
         // Index 7 is the last slot. Had the ninth element replaced it, the size would be 9.
         EXPECT_FLOAT_EQ(f[0].sizes[7], 0.1f);
         EXPECT_EQ(f[0].textures[0], tex_load("@flare.ppm"));
         EXPECT_EQ(f[1].element_count, 1);
         EXPECT_EQ(f[1].direction, 0);
         expect_vector(f[1].position, 5, 6, 7);
         expect_vector(f[1].colors[0], 0, 0, 1);
         expect_vector(f[1].colors[1], 1, 1, 1);  // unused elements stay white
       }},
      {"unknown keyword in the middle",
       "sun_color [0.9 0.8 0.7]\nsky_n @own-sky.ppm\nshine [1 1 1]\nambient [0.1 0.1 0.1]\n",
       [] {
         // Reading stops at the unknown keyword: the two lines before it hold, while the ambient
         // after it keeps its default of 0.5.
         expect_vector(g_lighting.sun_color, 0.9f, 0.8f, 0.7f);
         expect_vector(g_lighting.ambient, 0.5f, 0.5f, 0.5f);
         EXPECT_EQ(g_lighting.sky_n, tex_load("@own-sky.ppm"));
         EXPECT_EQ(g_lighting.sky_e, tex_load("@sky-e.ppm"));
         EXPECT_EQ(track_messages().back(), "Error reading lighting: Unknown identifier 'shine'\n");
       }},
      {"missing file", nullptr, [] { expect_defaults_beside_fog(); }},
      {"zero or non-finite sun, negative fog, non-finite colour",
       "sun_vector [0 0 0]\nsun_vector [1 nan 1]\nsun_color [1 inf 1]\nfog [1 1 1] -3\n",
       [] {
         // Each bad sun line leaves the default in place. The fog line is taken in part: its
         // colour counts, and the density of -3 becomes 0.
         expect_defaults_beside_fog();
         expect_vector(g_lighting.fog_color, 1, 1, 1);
         EXPECT_EQ(g_lighting.fog_density, 0);
       }},
      // Lengths whose squares overflow or vanish in float still point.
      {"huge and tiny suns", "sun_vector [0 1e38 .4\n",
       [] { expect_vector(g_lighting.sun_vector, 0, 1, 4e-39f); }},
      {"tiny sun", "sun_vector [3e-39 0 -4e-39]\n",
       [] { expect_vector(g_lighting.sun_vector, 0.6f, 0, -0.8f); }},
      {"CRLF lines", "sky_n @own-sky.ppm\r\n\r\nsky_env\t @own-sky.ppm\r\n",
       [] {
         // The carriage return must not become part of the texture name, and a line holding
         // nothing else must not count as an unknown keyword.
         EXPECT_EQ(g_lighting.sky_n, tex_load("@own-sky.ppm"));
         EXPECT_EQ(g_lighting.sky_env, tex_load("@own-sky.ppm"));
         EXPECT_EQ(track_messages().size(), 0u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each row, so that a check on the last message or on their number sees only its
    // own read.
    msg_reset_for_test();
    read(c.text);
    c.check();
  }
}

}  // namespace
