// The GLSL programs: building, slot handling, failure, and one pixel per
// program against the same lighting worked out on the processor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/gfx/glcaps.h"
#include "base/gfx/image.h"
#include "base/gfx/shaders.h"
#include "base/gfx/texture.h"
#include "gfx_fixture.h"
#include "platform/glproc.h"

namespace {

// Builds the shader programs, draws a single point with each and compares its pixel with the same
// formula worked out in doubles. shade() and env() give the expected colours, mapped() supplies
// the bent normal for both, and draw() sets the GL state from the same constants, so a changed
// constant reaches both sides. The other cases check slot switching, clearing after a failed
// compile and deletion on a second probe. Programs have to be built before draw() is called.
struct Vec {
  double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The length must not be 0, as nothing here guards the division.
Vec normalise(Vec a) { return a * (1.0 / std::sqrt(dot(a, a))); }
// As in GLSL, i points towards the surface and n must have unit length.
Vec reflect(Vec i, Vec n) { return i - n * (2.0 * dot(n, i)); }
Vec mul(Vec a, Vec b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

// The scene of every pixel test: one point at the centre of a 65x65 view
// (so its varyings are the vertex's own), identity transforms.
const Vec NORMAL = normalise({0.2, 0.3, 0.9});
// Not quite perpendicular to NORMAL, so a program that skips straightening the tangent gets a
// different pixel.
const Vec TANGENT = normalise({1.0, 0.1, -0.2});
// The position of the point; with the eye at the origin it is also the direction of view, not yet
// of unit length.
const Vec EYE = {0, 0, -0.5};
// The last component 0 makes this a directional light, so the first three are a direction.
const float LIGHT_POSITION[4] = {0.4f, 0.5f, 0.7f, 0};
const float LIGHT_DIFFUSE[4] = {0.8f, 0.7f, 0.6f, 1}, LIGHT_AMBIENT[4] = {0.2f, 0.2f, 0.3f, 1},
            LIGHT_SPECULAR[4] = {0.5f, 0.4f, 0.3f, 1};
const float MAT_DIFFUSE[4] = {0.6f, 0.5f, 0.4f, 1}, MAT_AMBIENT[4] = {0.3f, 0.3f, 0.2f, 1},
            MAT_SPECULAR[4] = {0.3f, 0.2f, 0.4f, 1}, SHININESS = 6;
const float MODEL_AMBIENT[4] = {0.1f, 0.15f, 0.1f, 1};
const float FOG_DENSITY = 0.8f, FOG_COLOUR[4] = {0.2f, 0.4f, 0.6f, 1};
const float VERTEX_COLOUR[4] = {0.9f, 0.8f, 0.7f, 1};
const uint8_t TEX[4] = {200, 150, 100, 255}, NMAP[4] = {160, 100, 220, 255},
              SMAP[4] = {120, 180, 90, 64};
// A rotation of 30 degrees about x, row by row.
const float ENVMAT[9] = {1, 0, 0, 0, 0.8660254f, -0.5f, 0, 0.5f, 0.8660254f};

Vec rgb(const float* c) { return {c[0], c[1], c[2]}; }
Vec bytes(const uint8_t* c) { return {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0}; }

Vec mapped(Vec n) {
  // Removing the part along n and taking the cross product gives a right-angled frame. The map's
  // bytes 160, 100, 220 become about 0.25, -0.22 and 0.73 along t, b and n.
  Vec t = normalise(TANGENT - n * dot(n, TANGENT));
  Vec b = cross(n, t);
  Vec m = bytes(NMAP) * 2.0 - Vec{1, 1, 1};
  return normalise(t * m.x + b * m.y + n * m.z);
}

Vec shade(Vec n, Vec specular, double exponent) {
  Vec l = normalise(rgb(LIGHT_POSITION));
  double ndl = dot(n, l);
  double rdl = std::max(dot(reflect(normalise(EYE), n), l), 0.0);
  // A surface turned away from the light gets no highlight either, even where the reflection
  // points at the light.
  if (ndl < 0) ndl = rdl = 0;
  Vec ambient =
      mul(rgb(MAT_AMBIENT), rgb(LIGHT_AMBIENT)) + mul(rgb(MODEL_AMBIENT), rgb(MAT_AMBIENT));
  Vec colour = ambient + mul(rgb(MAT_DIFFUSE), rgb(LIGHT_DIFFUSE)) * ndl;
  // The texture scales ambient and diffuse light but not the highlight, which is added afterwards.
  colour = mul(colour, bytes(TEX));
  if (rdl > 0) colour = colour + mul(specular, rgb(LIGHT_SPECULAR)) * std::pow(rdl, exponent);
  // Fog uses window depth, not distance: (-0.5 + 1) / 2 = 0.25, so f = exp(-0.2), about 0.82, and
  // 18 percent of the result is fog.
  double f = std::exp(-FOG_DENSITY * 0.25);  // depth 0.25 at z = -0.5
  return rgb(FOG_COLOUR) * (1 - f) + colour * f;
}

// The environment map is a gradient: texel (x, y) is (x, y, 128), so a
// spot's colour tells where it was sampled.
Vec env(Vec n, const float* m) {
  Vec v = reflect(EYE, n);
  // The shader's matrix is the transpose of the rows given.
  Vec r = normalise({m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
                     m[2] * v.x + m[5] * v.y + m[8] * v.z});
  double l = std::sqrt(r.x * r.x + r.z * r.z);
  Vec d = l > 1e-6 ? Vec{r.x / l, 0, r.z / l} : Vec{1, 0, 0};  // straight down: the rim
  // The angle from straight up becomes a radius: 0 at the centre for up, 0.25 for level and 0.5,
  // the rim, for down.
  double a = std::acos(r.y) / (2 * M_PI);
  double u = 0.5 + d.x * a, w = 0.5 + d.z * a;
  // Linear filtering between texel centres: t = 0.5 falls at 127.5, halfway between texels 127 and
  // 128, and the clamp holds the border.
  auto texel = [](double t) { return std::clamp(t * 256 - 0.5, 0.0, 255.0) / 255; };
  Vec sample = {texel(u), texel(w), 128 / 255.0};
  return mul(sample, rgb(VERTEX_COLOUR));
}

class Shaders : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    // An odd size puts the origin at 32.5, the exact centre of pixel 32.
    open_context(65, 65);
  }
  int texture(const uint8_t* texel) {
    // A 1x1 picture has no smaller levels, so its whole chain is these 4 bytes.
    uint8_t chain[4];
    memcpy(chain, texel, 4);
    return tex_upload(chain, 1, 1, 4);
  }
  int gradient() {
    // The buffer has room for the complete mip chain; the loop fills level 0 and
    // image_mip_chain_rgb the rest.
    std::vector<uint8_t> px(image_chain_bytes(256, 256, 3));
    for (int y = 0; y < 256; y++)
      for (int x = 0; x < 256; x++) {
        uint8_t* p = &px[(y * 256 + x) * 3];
        p[0] = (uint8_t)x;
        p[1] = (uint8_t)y;
        p[2] = 128;
      }
    image_mip_chain_rgb(px.data(), 256, 256);
    return tex_upload(px.data(), 256, 256, 3);
  }
  void bind(int unit, int id) {
    rglActiveTextureARB(GL_TEXTURE0_ARB + unit);
    glBindTexture(GL_TEXTURE_2D, id);
  }
  // Draws the point with the slot's program and reads its pixel.
  Vec draw(int slot, bool env_map, Vec normal = NORMAL, const float* envmat = ENVMAT) {
    glViewport(0, 0, 65, 65);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // GL transforms the light position by the modelview matrix current at this call, so the
    // identity must be loaded before it.
    glLightfv(GL_LIGHT0, GL_POSITION, LIGHT_POSITION);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, LIGHT_DIFFUSE);
    glLightfv(GL_LIGHT0, GL_AMBIENT, LIGHT_AMBIENT);
    glLightfv(GL_LIGHT0, GL_SPECULAR, LIGHT_SPECULAR);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, MAT_DIFFUSE);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, MAT_AMBIENT);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, MAT_SPECULAR);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, SHININESS);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, MODEL_AMBIENT);
    glFogf(GL_FOG_DENSITY, FOG_DENSITY);
    glFogfv(GL_FOG_COLOR, FOG_COLOUR);
    int tex = env_map ? gradient() : texture(TEX);
    int nmap = texture(NMAP), smap = texture(SMAP);
    bind(1, nmap);
    bind(2, smap);
    // Unit 0 comes last so that it is the active one when drawing starts.
    bind(0, tex);
    // Setting the matrix leaves the fixed pipeline current, so it has to come before the slot is
    // selected.
    if (env_map) shader_set_envmat(envmat);
    shader_program_use(slot);
    float tangent[3] = {(float)TANGENT.x, (float)TANGENT.y, (float)TANGENT.z};
    glBegin(GL_POINTS);
    glColor4fv(VERTEX_COLOUR);
    glNormal3d(normal.x, normal.y, normal.z);
    glTexCoord2f(0.5f, 0.5f);
    rglMultiTexCoord3fvARB(GL_TEXTURE1_ARB, tangent);
    // The vertex call emits the point with the attributes current at that moment, so colour,
    // normal and coordinates precede it.
    glVertex3d(EYE.x, EYE.y, EYE.z);
    glEnd();
    shader_program_use(SHADER_FIXED);
    uint8_t pixel[4];
    glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    return {pixel[0] / 255.0, pixel[1] / 255.0, pixel[2] / 255.0};
  }
};

void expect_near(Vec got, Vec want, const char* what) {
  const double tolerance = 2.5 / 255;
  // The frame buffer stops at 1, so the expected value is capped too. The tolerance is two and a
  // half of 255 levels.
  EXPECT_NEAR(got.x, std::min(want.x, 1.0), tolerance) << what;
  EXPECT_NEAR(got.y, std::min(want.y, 1.0), tolerance) << what;
  EXPECT_NEAR(got.z, std::min(want.z, 1.0), tolerance) << what;
}

TEST_F(Shaders, AllFiveBuildAndSwitch) {
  ASSERT_EQ(shader_programs_build(), 1);
  for (int slot = 1; slot < SHADER_SLOTS; slot++) {
    EXPECT_NE(shader_program_handle(slot), 0) << slot;
    EXPECT_NE(g_gl.vertex_shaders[slot], 0);
    EXPECT_NE(g_gl.fragment_shaders[slot], 0);
  }
  EXPECT_EQ(shader_program_handle(0), 0);
  EXPECT_EQ(shader_program_handle(6), 0);
  EXPECT_EQ(g_gl.current_program, SHADER_FIXED);
  g_gl.program_switches = 0;
  shader_program_use(SHADER_LIT);
  shader_program_use(SHADER_LIT);  // already current
  shader_program_use(6);           // no such slot
  shader_program_use(-1);
  // Only the first call counts; repeated and invalid slots change nothing.
  EXPECT_EQ(g_gl.program_switches, 1);
  EXPECT_EQ(g_gl.current_program, SHADER_LIT);
  shader_set_envmat(ENVMAT);
  EXPECT_EQ(g_gl.current_program, SHADER_FIXED);
  EXPECT_GE(g_shader_envmat_env, 0);
  EXPECT_GE(g_shader_envmat_norm_env, 0);
  // Setting the matrix adds three switches to the one above: one for each of the two env programs,
  // and one back to fixed.
  EXPECT_EQ(g_gl.program_switches, 4);
}

TEST_F(Shaders, BrokenSourceClearsEverySlot) {
  ASSERT_EQ(shader_programs_build(), 1);
  const char* vertex = "#version 110\nvoid main() { gl_Position = ftransform(); }\n";
  // The missing semicolon after vec4(1.0) is deliberate and makes the compile fail.
  const char* fragment = "#version 110\nvoid main() { gl_FragColor = vec4(1.0) }\n";
  EXPECT_EQ(shader_program_compile(&g_gl.programs[1], &g_gl.vertex_shaders[1],
                                   &g_gl.fragment_shaders[1], vertex, fragment, "lit"),
            0);
  // One failure empties all slots, including those that had built well, so the programs are
  // available together or not at all.
  for (int slot = 0; slot < SHADER_SLOTS; slot++) {
    EXPECT_EQ(g_gl.programs[slot], 0);
    EXPECT_EQ(g_gl.vertex_shaders[slot], 0);
    EXPECT_EQ(g_gl.fragment_shaders[slot], 0);
  }
  EXPECT_EQ(shader_program_handle(1), 0);
  EXPECT_NE(log_text().find("fragment shader status for lit:\n"), std::string::npos) << log_text();
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// Probing again deletes the programs and shaders of the first build
// instead of dropping their handles.
TEST_F(Shaders, SecondProbeDeletesBuiltPrograms) {
  using IsObject = GLboolean (*)(GLuint);
  IsObject is_program = (IsObject)orba_gl_proc_address("glIsProgram");
  IsObject is_shader = (IsObject)orba_gl_proc_address("glIsShader");
  ASSERT_TRUE(is_program && is_shader);
  ASSERT_EQ(shader_programs_build(), 1);
  // Handles are saved first because probing resets the ones in g_gl.
  std::vector<GLuint> programs, shaders;
  for (int slot = 1; slot < SHADER_SLOTS; slot++) {
    programs.push_back((GLuint)g_gl.programs[slot]);
    shaders.push_back((GLuint)g_gl.vertex_shaders[slot]);
    shaders.push_back((GLuint)g_gl.fragment_shaders[slot]);
  }
  // GL keeps a deleted program alive while it is in use, so the probe has to switch away from this
  // one for the checks below to hold.
  shader_program_use(SHADER_LIT);
  gl_probe();
  for (GLuint p : programs) EXPECT_FALSE(is_program(p)) << p;
  for (GLuint s : shaders) EXPECT_FALSE(is_shader(s)) << s;
  EXPECT_EQ(g_gl.current_program, SHADER_FIXED);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  ASSERT_EQ(shader_programs_build(), 1);
}

TEST_F(Shaders, NeedBothShaderExtensions) {
  g_gl.vertex_shader = 0;
  EXPECT_EQ(shader_programs_build(), 0);
  EXPECT_EQ(shader_program_handle(1), 0);
}

TEST_F(Shaders, LitPixels) {
  ASSERT_EQ(shader_programs_build(), 1);
  expect_near(draw(SHADER_LIT, false), shade(NORMAL, rgb(MAT_SPECULAR), SHININESS), "lit");
  expect_near(draw(SHADER_NORM_LIT, false), shade(mapped(NORMAL), rgb(MAT_SPECULAR), SHININESS),
              "norm_lit");
  // Here the map's colour replaces the material's specular, and its alpha sets the exponent: 64 /
  // 255 * 128 + 0.125 is about 32.25.
  expect_near(draw(SHADER_NORM_SPEC_LIT, false),
              shade(mapped(NORMAL), bytes(SMAP), SMAP[3] / 255.0 * 128 + 0.125),
              "norm_spec_lit");
}

TEST_F(Shaders, EnvPixels) {
  ASSERT_EQ(shader_programs_build(), 1);
  expect_near(draw(SHADER_ENV, true), env(NORMAL, ENVMAT), "env");
  expect_near(draw(SHADER_NORM_ENV, true), env(mapped(NORMAL), ENVMAT), "norm_env");
  // Reflected straight down (through a matrix that turns z into -y): the
  // rim, not a division by zero.
  const float down[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
  // The view reflects to (0, 0, 0.5) and the matrix turns that into (0, -1, 0) after scaling. With
  // no horizontal part the direction defaults to x, so the sample lies at u = 1, w = 0.5.
  expect_near(draw(SHADER_ENV, true, {0, 0, 1}, down), env({0, 0, 1}, down), "env down");
}

}  // namespace
