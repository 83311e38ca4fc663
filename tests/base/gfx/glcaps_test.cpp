/*
 * Checks how extension lists and version strings are taken apart, and what the probe leaves in
 * g_gl and the function pointers. The text cases call the parsers directly. One case probes with
 * no context and expects everything off; the last relies on the GlTest fixture for a context and a
 * log.
 */
#include <gtest/gtest.h>

#include "base/gfx/glcaps.h"
#include "gfx_fixture.h"

namespace {

TEST(GlCapsText, ExtensionWords) {
  struct Case {
    const char* list;
    int listed;
  } cases[] = {
      {"GL_ARB_multitexture", 1},
      {"GL_EXT_a GL_ARB_multitexture", 1},
      {"GL_ARB_multitexture GL_EXT_a", 1},
      {"GL_ARB_multitexture_plus GL_EXT_a", 0},
      {"GL_ARB_multitexture_plus", 0},
      {"XGL_ARB_multitexture GL_EXT_a", 0},
      {"XGL_ARB_multitexture GL_ARB_multitexture", 1},  // searched on past a part-word
      {"GL_ARB_multitexture_plus GL_ARB_multitexture", 1},
      {"", 0},
      {nullptr, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gl_extension_listed(c.list, "GL_ARB_multitexture"), c.listed)
        << (c.list ? c.list : "(null)");
}

TEST(GlCapsText, VersionNumbers) {
  struct Case {
    const char* text;
    int major, minor;
  } cases[] = {
      {"1.1.0 Vendor", 1, 1},
      {"4.5 (Compatibility Profile) Mesa 22.3.6", 4, 5},
      {"2.1", 2, 1},
      {"3", 3, 0},
      {"NULL", 0, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    // Starting at -1 shows that the parser writes both numbers, even where 0 is expected.
    int major = -1, minor = -1;
    gl_parse_version(c.text, &major, &minor);
    EXPECT_EQ(major, c.major) << c.text;
    EXPECT_EQ(minor, c.minor) << c.text;
  }
}

TEST(GlCapsText, WithoutContextEverythingIsOff) {
  gl_probe();
  EXPECT_STREQ(g_gl.vendor, "NULL");
  EXPECT_STREQ(g_gl.extensions, "NULL");
  EXPECT_EQ(g_gl.major, 0);
  EXPECT_EQ(g_gl.multitexture + g_gl.fbo + g_gl.fragment_shader + g_gl.vertex_shader, 0);
  // One texture unit remains even with no driver, so the count is not 0 here.
  EXPECT_EQ(g_gl_texture_units, 1);
  EXPECT_EQ(rglActiveTextureARB, nullptr);
}

class GlProbe : public GlTest {};

TEST_F(GlProbe, ReadsTheDriver) {
  EXPECT_STRNE(g_gl.vendor, "NULL");
  EXPECT_STRNE(g_gl.renderer, "NULL");
  EXPECT_GE(g_gl.major, 2);
  EXPECT_EQ(g_gl.multitexture, 1);
  EXPECT_EQ(g_gl.fbo, 1);
  EXPECT_EQ(g_gl.shader_objects, 1);
  EXPECT_EQ(g_gl.vertex_shader, 1);
  EXPECT_EQ(g_gl.fragment_shader, 1);
  EXPECT_GE(g_gl_texture_units, 2);
  EXPECT_NE(rglUniformMatrix3fvARB, nullptr);
  EXPECT_NE(rglGenerateMipmapEXT, nullptr);
  // The "] " before the number makes it match whole: a logged "12 texture units" does not pass for
  // 2.
  EXPECT_NE(log_text().find("] " + std::to_string(g_gl_texture_units) + " texture units\n"),
            std::string::npos);
}

}  // namespace
