// The texture manager against a real driver (Mesa, offscreen).
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/gfx/glcaps.h"
#include "base/gfx/image.h"
#include "base/gfx/texture.h"
#include "base/util/msg.h"
#include "gfx_fixture.h"

namespace {

// Loads and uploads textures into a live GL context, then reads back from the driver what each id
// holds: level sizes, wrap modes, pixels, formats and border colour. The set-up puts detail,
// compression and debug level at known values; the tests then change these globals to steer a
// load. Pictures are written to disk by rgb_png() or from raw bytes, loaded by path, and queried
// through helpers that bind the id and leave binding 0 behind. Cache, memory count and generation
// are shared globals that carry over from call to call within a test, so the order of loads,
// generation changes and purges decides the expected numbers.
class Textures : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    g_texture_detail = 0;
    g_texture_compress = 1;
    g_debug_level = 0;
  }
  void TearDown() override {
    // Three tests raise the debug level to 1. Lowering it here also covers a test that a failed
    // ASSERT ended early, as TearDown still runs then.
    g_debug_level = 0;
    GlTest::TearDown();
  }
  // An RGB PNG whose edges are red and whose inside is blue.
  std::string rgb_png(const std::string& leaf, int width, int height) {
    // The vector starts zeroed, so green stays 0 without being written.
    std::vector<uint8_t> rows(width * height * 3);
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) {
        // A 4 x 4 picture has 12 red edge pixels and 4 blue ones; a 2 x 2 picture is red
        // throughout.
        bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
        uint8_t* p = &rows[(y * width + x) * 3];
        p[0] = edge ? 255 : 0;
        p[2] = edge ? 0 : 255;
      }
    // The leaf is more than a label: tex_load() is given this path, and the wrap cases rely on
    // endings such as "-hrepeat" in it.
    std::string path = gfx_path(leaf);
    EXPECT_TRUE(image_write_png_rgb(path.c_str(), rows.data(), width, height));
    return path;
  }
};

// The value starts at 0, so a query that GL rejects reads as 0 and not as stack garbage. Binding 0
// is left behind, whatever was bound before.
GLint level_param(int id, int level, GLenum what) {
  GLint value = 0;
  glBindTexture(GL_TEXTURE_2D, id);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, what, &value);
  glBindTexture(GL_TEXTURE_2D, 0);
  return value;
}

GLint tex_param(int id, GLenum what) {
  GLint value = 0;
  glBindTexture(GL_TEXTURE_2D, id);
  glGetTexParameteriv(GL_TEXTURE_2D, what, &value);
  glBindTexture(GL_TEXTURE_2D, 0);
  return value;
}

// The caller must pass the full size of the level at 4 bytes a texel, such as 8 for a 2 x 1 level.
// glGetTexImage writes the whole level and knows nothing of the vector's length, so too small a
// number would overrun it.
std::vector<uint8_t> level_pixels(int id, int level, int bytes) {
  std::vector<uint8_t> out(bytes);
  glBindTexture(GL_TEXTURE_2D, id);
  // Rows are packed without padding, whatever alignment was set before; the setting stays in force
  // afterwards.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return out;
}

TEST_F(Textures, EveryLevelFromItsPlaceInTheChain) {
  // A 4 x 1 picture has levels of 4, 2 and 1 texels, so the chain takes 7 * 4 = 28 bytes. The loop
  // fills the first 16 and image_mip_chain_rgba() makes the rest.
  uint8_t chain[7 * 4];
  for (int i = 0; i < 16; i++) chain[i] = (uint8_t)(i * 16);
  image_mip_chain_rgba(chain, 4, 1);
  int id = tex_upload(chain, 4, 1, 4);
  ASSERT_NE(id, 0);
  const int widths[] = {4, 2, 1};
  for (int level = 0; level < 3; level++) {
    EXPECT_EQ(level_param(id, level, GL_TEXTURE_WIDTH), widths[level]);
    EXPECT_EQ(level_param(id, level, GL_TEXTURE_HEIGHT), 1);
  }
  // Level 1 lies at bytes 16 to 23 and level 2 at 24 to 27. Comparing with the chain itself shows
  // that the upload took those bytes and did not scale anew.
  EXPECT_EQ(level_pixels(id, 1, 8), std::vector<uint8_t>(chain + 16, chain + 24));
  EXPECT_EQ(level_pixels(id, 2, 4), std::vector<uint8_t>(chain + 24, chain + 28));
  EXPECT_EQ(g_texture_memory, 28);
  EXPECT_EQ(tex_param(id, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
  EXPECT_EQ(tex_param(id, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
  GLuint name = id;
  glDeleteTextures(1, &name);
}

TEST_F(Textures, FitsDropsAndWraps) {
  struct Case {
    const char* leaf;
    int width, height, detail;
    int want_width, want_height;
    int wrap_s, wrap_t;
  } cases[] = {
      {"big.png", 512, 512, 2, 128, 128, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
      {"!full.png", 512, 512, 2, 512, 512, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
      {"flat-repeat.png", 256, 128, 2, 256, 128, GL_REPEAT, GL_REPEAT},
      {"odd-hrepeat.png", 300, 200, 0, 512, 256, GL_REPEAT, GL_CLAMP_TO_EDGE},
      {"tall-vrepeat.png", 4, 8, 0, 4, 8, GL_CLAMP_TO_EDGE, GL_REPEAT},
  };
  for (const Case& c : cases) {
    // Without the reset, the warning from an earlier case could still be the last message when the
    // check below looks at it.
    msg_reset_for_test();
    g_texture_detail = c.detail;
    // The "!" belongs to the request and not to the file: it is cut off to write the picture and
    // put back before the whole path for the load. The full.png case then keeps 512 x 512 at
    // detail 2, where big.png falls to 128, and tex_name() gives the path without the mark.
    std::string leaf = c.leaf[0] == '!' ? c.leaf + 1 : c.leaf;
    std::string path = rgb_png(leaf, c.width, c.height);
    int id = tex_load(((c.leaf[0] == '!' ? "!" : "") + path).c_str());
    ASSERT_NE(id, 0) << c.leaf;
    EXPECT_EQ(level_param(id, 0, GL_TEXTURE_WIDTH), c.want_width) << c.leaf;
    EXPECT_EQ(level_param(id, 0, GL_TEXTURE_HEIGHT), c.want_height) << c.leaf;
    EXPECT_EQ(tex_param(id, GL_TEXTURE_WRAP_S), c.wrap_s) << c.leaf;
    EXPECT_EQ(tex_param(id, GL_TEXTURE_WRAP_T), c.wrap_t) << c.leaf;
    EXPECT_STREQ(tex_name(id), path.c_str());
    bool odd = c.width == 300;
    // Both sides are truth values: the warning must be there for the 300 x 200 picture and must be
    // absent for the other four.
    EXPECT_EQ(gfx_last_message().rfind("Warning: Non power of 2 texture '", 0) == 0, odd);
    // The red edges give the border colour, unless levels were dropped.
    if (c.want_width != c.width && c.width != 300) continue;
    // Just big.png is skipped above. The 300 x 200 picture is enlarged to 512 x 256 but still has
    // red edges, so it is checked too.
    GLfloat border[4];
    glBindTexture(GL_TEXTURE_2D, id);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    EXPECT_FLOAT_EQ(border[0], 1.0f);
    EXPECT_FLOAT_EQ(border[2], 0.0f);
  }
}

TEST_F(Textures, OwnFormatsCaseAndMissingFiles) {
  std::string p6 = gfx_path("Sign.ppm");
  gfx_write(p6, "P6 2 2 255\n" + std::string(12, '\x40'));
  int id = tex_load(p6.c_str());
  ASSERT_NE(id, 0);
  // The P6 picture is held at 3 bytes a texel: a 2 x 2 level and a 1 x 1 level make 5 texels, 15
  // bytes.
  EXPECT_EQ(g_texture_memory, (4 + 1) * 3);
  std::string lower = p6;
  // "Sign.ppm" is 8 characters long, so this changes the leaf's first four letters and leaves the
  // directory alone. No file is written under the new name; the load must be answered from the
  // cache.
  lower.replace(lower.size() - 8, 4, "sign");
  EXPECT_EQ(tex_load(lower.c_str()), id);
  EXPECT_EQ(gfx_last_message().rfind("Warning: case mismatch on '", 0), 0u);
  EXPECT_EQ(g_texture_cache.count, 1);

  uint8_t rgba[4] = {1, 2, 3, 4};
  size_t size;
  uint8_t* bytes = image_encode_predictive(rgba, 1, 1, 4, &size);
  std::string w7 = gfx_path("dot.w7");
  // The length is passed explicitly because the encoded bytes may hold zeros, which would end a C
  // string early.
  gfx_write(w7, std::string((const char*)bytes, size));
  free(bytes);
  int dot = tex_load(w7.c_str());
  ASSERT_NE(dot, 0);
  EXPECT_EQ(level_param(dot, 0, GL_TEXTURE_ALPHA_SIZE) > 0, true);
  EXPECT_EQ(level_pixels(dot, 0, 4), std::vector<uint8_t>(rgba, rgba + 4));
  EXPECT_EQ(tex_info(dot), nullptr);

  msg_reset_for_test();
  // A missing file is silent at debug level 0 and gives its message at level 1; the id is 0 both
  // times.
  EXPECT_EQ(tex_load("/no/such/texture.png"), 0);
  EXPECT_EQ(gfx_last_message(), "");
  g_debug_level = 1;
  EXPECT_EQ(tex_load("/no/such/texture.png"), 0);
  EXPECT_EQ(gfx_last_message(), "Can't open texture \"/no/such/texture.png\"");
  std::string empty = gfx_path("empty.png");
  gfx_write(empty, "");
  EXPECT_EQ(tex_load(empty.c_str()), 0);
}

// A picture that reads but whose power-of-two fit passes the picture
// limit is refused with its warning, and nothing is uploaded.
TEST_F(Textures, FitBeyondTheLimitIsRefused) {
  std::string huge = gfx_huge_png("huge.png");
  EXPECT_EQ(tex_load(huge.c_str()), 0);
  // The path can be longer than a message line, so the expected text is cut to the same length.
  // The warning comes even though the load then fails.
  EXPECT_EQ(gfx_last_message(),
            ("Warning: Non power of 2 texture '" + huge + "'").substr(0, MSG_LINE_BYTES - 1));
  EXPECT_EQ(g_texture_cache.count, 0);
  EXPECT_EQ(g_texture_memory, 0);
}

TEST_F(Textures, PurgeKeepsStartUpAndSharedEntries) {
  // Loaded before the generation is raised, so this entry counts as start-up and must outlive the
  // purge, though no later load asks for it.
  int start = tex_load(rgb_png("start.png", 4, 4).c_str());
  g_texture_generation = 1;
  g_texture_memory = 0;
  std::string shared_path = rgb_png("shared.png", 8, 8);
  std::string old_path = rgb_png("old.png", 4, 4);
  int old = tex_load(old_path.c_str());
  int shared = tex_load(shared_path.c_str());
  // The next track: memory counts again from 0.
  g_texture_generation = 2;
  g_texture_memory = 0;
  // The second request returns the same id but still adds the texture's size to the new count: 85
  // texels * 3 = 255 bytes. It also marks the entry as used in generation 2, which saves it from
  // the purge.
  EXPECT_EQ(tex_load(shared_path.c_str()), shared);
  EXPECT_EQ(g_texture_memory, (64 + 16 + 4 + 1) * 3);
  int fresh = tex_load(rgb_png("fresh.png", 2, 2).c_str());
  g_debug_level = 1;  // the purge tells what it deletes
  tex_purge();
  std::string log = log_text();
  EXPECT_NE(log.find("] deleting tid " + std::to_string(old) + " (" + old_path + ")\n"),
            std::string::npos)
      << log;
  // The space after the id keeps a search for 1 from matching 12.
  EXPECT_EQ(log.find("deleting tid " + std::to_string(shared) + " "), std::string::npos);
  EXPECT_TRUE(glIsTexture(start));
  EXPECT_TRUE(glIsTexture(shared));
  EXPECT_TRUE(glIsTexture(fresh));
  EXPECT_FALSE(glIsTexture(old));
  EXPECT_EQ(tex_name(old), nullptr);
  EXPECT_EQ(g_texture_cache.count, 3);
  // 255 bytes for the shared texture and 15 for the fresh 2 x 2 one.
  EXPECT_EQ(g_texture_memory, (64 + 16 + 4 + 1 + 4 + 1) * 3);  // purge does not subtract
}

TEST_F(Textures, CompressionFollowsSettingAndVersion) {
  PngSpec spec;
  spec.width = spec.height = 64;
  spec.colour = PNG_COLOR_TYPE_RGBA;
  spec.rows = gfx_random(64 * 64 * 4, 5);
  spec.text_before = "[compress]";
  std::string marked = gfx_path("marked.png");
  gfx_write(marked, png_bytes(spec));
  spec.text_before = "";
  std::string plain = gfx_path("plain.png");
  gfx_write(plain, png_bytes(spec));
  // 5461 texels * 4 = 21844 bytes, the size of the uncompressed chain.
  const int full = (64 * 64 + 32 * 32 + 16 * 16 + 8 * 8 + 4 * 4 + 2 * 2 + 1) * 4;

  // Setting 0 compresses nothing, 1 just pictures marked "[compress]", 2 unmarked ones as well;
  // with major version 1 even setting 2 has no effect.
  struct Case {
    const std::string* path;
    int setting, major;
    bool compressed;
  } cases[] = {
      {&plain, 1, 4, false}, {&marked, 1, 4, true}, {&marked, 0, 4, false},
      {&plain, 2, 4, true},  {&plain, 2, 1, false},
  };
  for (const Case& c : cases) {
    // The same two paths are loaded again and again. Without this reset the cache could answer
    // with an id from an earlier case, made under other settings.
    tex_reset_for_test();
    g_texture_compress = c.setting;
    int major = g_gl.major;
    g_gl.major = c.major;
    int id = tex_load(c.path->c_str());
    // The real version is put back before the ASSERT, which would otherwise leave the function
    // with the altered one in place.
    g_gl.major = major;
    ASSERT_NE(id, 0);
    EXPECT_STREQ(tex_info(id), c.path == &marked ? "[compress]" : nullptr);
    GLint internal = level_param(id, 0, GL_TEXTURE_INTERNAL_FORMAT);
    bool asked = internal != GL_RGBA && internal != GL_RGBA8;
    EXPECT_EQ(asked, c.compressed) << c.setting << " " << c.major << " " << std::hex << internal;
    // Memory: the driver's compressed sizes only where it stored compressed.
    int bytes = 0;
    for (int level = 0; level < 7; level++) {
      int side = 64 >> level;
      // GL allows the compressed size to be asked just for a level stored compressed, so that
      // state is queried first.
      bytes += level_param(id, level, GL_TEXTURE_COMPRESSED)
                   ? level_param(id, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE)
                   : side * side * 4;
    }
    EXPECT_EQ(g_texture_memory, bytes);
    if (!c.compressed) {
      EXPECT_EQ(bytes, full);
    }
    GLuint name = id;
    glDeleteTextures(1, &name);
  }
}

TEST_F(Textures, AnimatedSequenceReplacesEveryLevel) {
  std::string frames;
  for (uint8_t value : {10, 20, 30}) {
    std::vector<uint8_t> px(4 * 2 * 4, value);
    size_t size;
    uint8_t* bytes = image_encode_predictive(px.data(), 4, 2, 4, &size);
    frames += std::string((const char*)bytes, size);
    free(bytes);
  }
  std::string seq = gfx_path("flag.seq");
  // Four steps over three images, 8 time units each, looping. The sequence 2 0 1 0 shows the
  // values 30, 10, 20, 10.
  gfx_write(seq, "ANIM1 4 3 8 1\n2 0 1 0\n" + frames);
  int id = tex_load(seq.c_str());
  ASSERT_NE(id, 0);
  ASSERT_EQ(g_texture_anims.count, 1);
  // The buffer is sized for level 0, so it is large enough for the smaller levels too. Each frame
  // has one value throughout, so the first byte stands for the level.
  auto level_value = [&](int level) { return level_pixels(id, level, 4 * 2 * 4)[0]; };
  EXPECT_EQ(level_value(0), 30);  // sequence[0] is image 2
  struct Step {
    int time, value;
  } steps[] = {{0, 30}, {8, 10}, {16, 20}, {24, 10}, {32, 30}, {-5, 30}};
  // Time 32 is step 4, which wraps to step 0 and value 30; a time before the start also gives step
  // 0.
  for (const Step& s : steps) {
    tex_anims_update(s.time);
    EXPECT_EQ(level_value(0), s.value) << s.time;
    EXPECT_EQ(level_value(1), s.value) << s.time;
    EXPECT_EQ(level_value(2), s.value) << s.time;  // the 1x1 level too
  }
  // Time 8 would show 10, but a paused animation keeps the 30 left by the last step. Starting it
  // at 100 moves its origin, so 108 is step 1.
  tex_anim_pause(id);
  tex_anims_update(8);
  EXPECT_EQ(level_value(0), 30);
  tex_anim_start(id, 100);
  tex_anims_update(108);
  EXPECT_EQ(level_value(0), 10);
  tex_anims_update(100);
  EXPECT_EQ(level_value(2), 30);

  // An animation goes with its texture.
  g_texture_generation = 5;
  tex_purge();
  EXPECT_EQ(g_texture_anims.count, 1);  // generation 0 stays
  ((TextureEntry**)g_texture_cache.items)[0]->generation = 4;
  g_debug_level = 1;
  tex_purge();
  EXPECT_EQ(g_texture_anims.count, 0);
  EXPECT_NE(log_text().find("] deleting anim 0 for tid " + std::to_string(id) + "\n"),
            std::string::npos);
  EXPECT_FALSE(glIsTexture(id));
}

TEST_F(Textures, NumberPlateIsFreshAndFadesAtItsRim) {
  const uint8_t a[3] = {200, 100, 50}, b[3] = {0, 0, 0};
  int id = tex_number_plate("12", 16, 8, a, b);
  ASSERT_NE(id, 0);
  EXPECT_EQ(g_texture_cache.count, 0);  // not cached
  EXPECT_EQ(level_param(id, 0, GL_TEXTURE_WIDTH), 16);
  // 16 halves to 1 in four steps, so level 4 existing shows that the whole chain was uploaded.
  EXPECT_EQ(level_param(id, 4, GL_TEXTURE_WIDTH), 1);
  std::vector<uint8_t> base = level_pixels(id, 0, 16 * 8 * 4);
  const uint8_t* inside = &base[(3 * 16 + 1) * 4];  // no digit font here: blank white
  // Texel (1, 3) is the first one inside the rim. Its white turns into the first colour, while the
  // corner texel checked next stays white.
  EXPECT_EQ(std::vector<uint8_t>(inside, inside + 4), (std::vector<uint8_t>{200, 100, 50, 0}));
  EXPECT_EQ(std::vector<uint8_t>(base.begin(), base.begin() + 4),
            (std::vector<uint8_t>{255, 255, 255, 0}));
  GLuint name = id;
  glDeleteTextures(1, &name);
}

TEST_F(Textures, BrokenSequenceFallsBackToPng) {
  std::string seq = gfx_path("broken.seq");
  gfx_write(seq, "ANIM1 1 1 0 1\n0\n");
  // The header has a period of 0 and no frame follows. The load gives id 0 and leaves neither an
  // animation nor a cache entry behind.
  EXPECT_EQ(tex_load(seq.c_str()), 0);
  EXPECT_EQ(g_texture_anims.count, 0);
  EXPECT_EQ(g_texture_cache.count, 0);
}

}  // namespace
