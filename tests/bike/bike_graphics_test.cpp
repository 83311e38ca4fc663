// A bike's graphics, with and without GL, over a small data folder of its
// own: the model's names, texture variants and their fallbacks, the number
// plate, outside names and the texture memory a bike takes and gives back.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/data/folders.h"
#include "base/data/index.h"
#include "base/gfx/glcaps.h"
#include "base/gfx/image.h"
#include "base/gfx/model.h"
#include "base/gfx/text.h"
#include "base/gfx/texture.h"
#include "base/util/msg.h"
#include "bike/bike.h"
#include "bike/physics.h"
#include "bike/shape.h"
#include "support/data_package.h"
#include "support/files.h"
#include "support/gl_context.h"

namespace {

// Each model file the fixture writes gets this same text: three vertex lines of eight numbers and
// one line of indices, 0 1 2. With equal contents, a test can tell which model was loaded only by
// its name.
const char TRIANGLE_MODEL[] =
    "WM1\n32 1 1 1 1 3 1\n"
    "0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n";

// What is left out matters as much as what is here. There is no crf450_frame-blue, so the blue
// skin has to fall back, and there is a green frame but no green side plates, so that bike ends
// without plates.
const char* const MODELS[] = {
    "crf450_frame",  "crf450_fork_upper", "crf450_fork_lower", "crf450_swingarm",
    "crf450_side_plates", "crf450_front_plate", "front_wheel", "rear_wheel",
    "rider_head", "rider_body", "rider_body_fp", "rider_plate",
    "skins/crf450_frame-green"};
// The blue skin's texture does exist, so its fallback in the cases below comes from the missing
// frame model and not from a missing picture.
const char* const TEXTURES[] = {"crf450",       "crf450-red",           "crf450-tag",
                                "crf450-nan",   "wheels",       "rider_head",           "rider_body",
                                "skins/crf450-blue-2011", "skins/crf450-green-2011"};

// XDG_DATA_HOME must be set, since a string cannot be built from a null getenv result. The result
// ends in a slash, so callers append the leaf directly.
std::string home() { return std::string(getenv("XDG_DATA_HOME")) + "/Rutline/"; }

class BikeGraphicsTest : public ::testing::Test {
 protected:
  // A failed ASSERT here makes gtest skip the test body but still run TearDown.
  void SetUp() override {
    // The digit fonts come from the game's data; the bike's own files from
    // the home folder, which is searched first.
    ASSERT_TRUE(test_use_data_package());
    // A name with a folder in it, like skins/crf450_frame-green, goes through the same path as the
    // plain ones.
    for (const char* name : MODELS)
      ASSERT_TRUE(test_write_file(home() + name + ".wm", TRIANGLE_MODEL));
    const uint8_t grey[4 * 4 * 3] = {128};
    for (const char* name : TEXTURES)
      ASSERT_TRUE(image_write_png_rgb((std::string("@") + name + ".png").c_str(), grey, 4, 4));
    // Two of the three parts lie outside 0 to 1 on purpose; NumberPlate expects them to be
    // clamped.
    ASSERT_TRUE(test_write_file(home() + "crf450-tag.png.info", "[numberbackground:1.5,0,-1]"));
    ASSERT_TRUE(
        test_write_file(home() + "crf450-nan.png.info", "[numberbackground:0,nan,0][numberforeground:nan,0,1]"));
    // The index is reset only after the files are on disk, so that lookups made from here on can
    // find them.
    data_index_reset_for_test();
    ASSERT_TRUE(physics_create());
  }
  // Models, textures, shapes and fonts outlive a single bike, so they are dropped here to keep one
  // test's loads out of the next. The tests destroy their own bikes first, while the physics still
  // exists.
  void TearDown() override {
    physics_destroy();
    model_reset_for_test();
    tex_reset_for_test();
    shape_reset_for_test();
    font_reset(&g_font_digits);
    font_reset(&g_font_digits_condensed);
  }
};

// Searches the whole ring and not just the newest line, because other messages may follow the one
// wanted. The text has to match exactly.
bool told(const std::string& text) {
  for (int i = 0; i < MSG_RING_LINES; i++)
    if (text == g_msg_ring[i]) return true;
  return false;
}

struct TextureCase {
  // Null stands for a bike created without a texture name.
  const char* asked;  // bike texture asked for
  const char* used;   // bike texture name the bike ends with
  const char* frame;  // the frame model it loads
  const char* side_plates;  // null: none
  // Null leaves the messages unchecked; it does not demand silence.
  const char* warning;
};

// Red keeps its own texture with the standard frame, although no red frame model exists. Blue
// lacks its frame, so texture and frame both go back to the standard ones. Green finds its frame
// under skins and keeps its texture, but gets no side plates. The remaining names (a missing file,
// a parent folder, an absolute path, a backslash, a control character) end with the standard bike.
const TextureCase TEXTURE_CASES[] = {
#define PLATES "@crf450_side_plates.wm"
    {nullptr, "@crf450.png", "@crf450_frame.wm", PLATES, nullptr},
    {"@crf450-red.png", "@crf450-red.png", "@crf450_frame.wm", PLATES, nullptr},
    {"@skins/crf450-blue-2011.png", "@crf450.png", "@crf450_frame.wm", PLATES,
     "Warning: Can't load @crf450_frame-blue.wm or @skins/crf450_frame-blue.wm"},
    {"@skins/crf450-green-2011.png", "@skins/crf450-green-2011.png",
     "@skins/crf450_frame-green.wm", nullptr,
     "Warning: Can't load @crf450_side_plates-green.wm or @skins/crf450_side_plates-green.wm"},
    {"@missing.png", "@crf450.png", "@crf450_frame.wm", PLATES, nullptr},
    {"@../crf450.png", "@crf450.png", "@crf450_frame.wm", PLATES, nullptr},
    {"/etc/passwd", "@crf450.png", "@crf450_frame.wm", PLATES, nullptr},
    {"@skins\\crf450-red.png", "@crf450.png", "@crf450_frame.wm", PLATES, nullptr},
    {"@crf450\x01.png", "@crf450.png", "@crf450_frame.wm", PLATES, nullptr},
#undef PLATES
};

// The order is bike, wheels, rider, head; the expected list in OutsideNameTooLongIsNone relies on
// it.
std::vector<std::string> names_of(const Bike* bike) {
  return {bike_get_bike_texture_name(bike), bike_get_wheel_texture_name(bike),
          bike_get_rider_texture_name(bike), bike_get_head_texture_name(bike)};
}

// Adds five strings per case to names: the label, then the four texture names. A failed ASSERT
// leaves only this function, so the caller goes on with the next case and its list comes out
// shorter.
void check_case(const TextureCase& c, std::vector<std::string>* names) {
  // Clears the ring so that a warning from an earlier case cannot satisfy this one.
  msg_reset_for_test();
  Bike* bike = bike_create("crf450(2011)", 1, "12", "@rider_body.png", nullptr, c.asked,
                           "@wheels.png");
  // The label is streamed and stored as a string, and neither may be done with a null pointer.
  const char* asked = c.asked ? c.asked : "none";
  EXPECT_STREQ(bike_get_bike_texture_name(bike), c.used) << asked;
  ASSERT_NE(bike->frame_model, nullptr) << asked;
  EXPECT_STREQ(model_name(bike->frame_model), c.frame) << asked;
  if (c.side_plates) {
    ASSERT_NE(bike->side_plates_model, nullptr) << asked;
    EXPECT_STREQ(model_name(bike->side_plates_model), c.side_plates) << asked;
  } else {
    EXPECT_EQ(bike->side_plates_model, nullptr) << asked;
  }
  if (c.warning) {
    EXPECT_TRUE(told(c.warning)) << asked;
  }
  names->push_back(asked);
  for (const std::string& name : names_of(bike)) names->push_back(name);
  bike_destroy(bike);
}

// Without GL every name comes from the files that exist; with GL from the
// textures that load; both must agree.
TEST_F(BikeGraphicsTest, TextureChoicesAreTheSameWithAndWithoutGl) {
  std::vector<std::string> headless, with_gl;
  // This pass must run before the GlContext below exists, or it would no longer test the headless
  // choice.
  for (const TextureCase& c : TEXTURE_CASES) check_case(c, &headless);
  GlContext gl;
  ASSERT_TRUE(gl.ok());
  gl_probe();
  fonts_load();
  for (const TextureCase& c : TEXTURE_CASES) check_case(c, &with_gl);
  // Both lists carry the label in front of each case's names, so a mismatch shows which case
  // differs.
  EXPECT_EQ(headless, with_gl);
  gl_probe();
}

TEST_F(BikeGraphicsTest, OutsideNameTooLongIsNone) {
  // The name is 205 characters long: the @, 200 letters and the extension. It is given for all
  // four textures, and each must fall back to its own default.
  std::string name = "@" + std::string(200, 'a') + ".png";
  Bike* bike = bike_create("crf450(2011)", 1, "1", name.c_str(), name.c_str(), name.c_str(),
                           name.c_str());
  EXPECT_EQ(names_of(bike), (std::vector<std::string>{"@crf450.png", "@wheels.png",
                                                       "@rider_body.png", "@rider_head.png"}));
  bike_destroy(bike);
}

// Needs a current GL context and a texture of 128 by 128, because glGetTexImage writes the full
// level 0 into a buffer of just that size, 65536 bytes.
std::vector<uint8_t> plate_pixels(int id) {
  std::vector<uint8_t> pixels(128 * 128 * 4);
  glBindTexture(GL_TEXTURE_2D, id);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return pixels;
}

// The plate over grey, four times its size and with texture row 0 at the
// bottom as models show it, for a person to look at.
void write_picture(const std::string& leaf, const std::vector<uint8_t>& rgba) {
  std::string folder = std::string(getenv("RUTLINE_BIN_DIR")) + "/../test-output/bike/";
  test_make_folders(folder);
  std::vector<uint8_t> rgb(512 * 512 * 3);
  for (int y = 0; y < 512; y++)
    for (int x = 0; x < 512; x++) {
      // Each texel covers 4 by 4 picture pixels and the rows are flipped: y 0 to 3 read texture
      // row 127, y 508 to 511 read row 0.
      const uint8_t* p = &rgba[((127 - y / 4) * 128 + x / 4) * 4];
      // Blends over a grey of 96. A channel of 255 with alpha 128 gives (255 * 128 + 96 * 127) /
      // 255 = 175.
      for (int c = 0; c < 3; c++)
        rgb[(y * 512 + x) * 3 + c] = (uint8_t)((p[c] * p[3] + 96 * (255 - p[3])) / 255);
    }
  image_write_png_rgb((folder + leaf).c_str(), rgb.data(), 512, 512);
}

TEST_F(BikeGraphicsTest, NumberPlate) {
  GlContext gl;
  ASSERT_TRUE(gl.ok());
  gl_probe();
  fonts_load();
  // This first bike only fills the caches. Its shared textures stay counted after it is destroyed,
  // so the next bike adds nothing but its plate.
  bike_destroy(bike_create("crf450(2011)", 1, "0", nullptr, nullptr, nullptr, nullptr));
  int memory = g_texture_memory;  // the cached textures are counted once
  Bike* bike = bike_create("crf450(2011)", 1, "1234567890", nullptr, nullptr, nullptr, nullptr);
  int plate_bytes = 0;
  // The plate is counted with its whole mipmap chain: eight levels from 128 down to 1, 21845
  // texels of four bytes, 87380 bytes together.
  for (int side = 128; side >= 1; side /= 2) plate_bytes += side * side * 4;
  EXPECT_EQ(g_texture_memory, memory + plate_bytes);
  // Of the ten digits asked for, seven are kept.
  EXPECT_STREQ(bike_get_number(bike), "1234567");
  ASSERT_NE(bike->number_plate_texture, 0);
  EXPECT_NE(bike->bike_texture, 0);
  std::vector<uint8_t> plate = plate_pixels(bike->number_plate_texture);
  // Blank plate white; the digits' darkest pixel black and opaque.
  const uint8_t* blank = &plate[(2 * 128 + 2) * 4];
  EXPECT_EQ(std::vector<uint8_t>(blank, blank + 3), (std::vector<uint8_t>{255, 255, 255}));
  // The sum starts at 765, pure white. The strict comparison below keeps the alpha of the first
  // pixel that reaches the lowest sum.
  int darkest = 255 * 3, alpha = 0;
  for (size_t i = 0; i < plate.size(); i += 4) {
    int sum = plate[i] + plate[i + 1] + plate[i + 2];
    if (sum < darkest) darkest = sum, alpha = plate[i + 3];
  }
  EXPECT_EQ(darkest, 0);
  EXPECT_GT(alpha, 128);
  bike_destroy(bike);
  // Destroying the bike gives back exactly the plate's bytes and leaves the cached textures
  // counted.
  EXPECT_EQ(g_texture_memory, memory);

  Bike* tagged = bike_create("crf450(2011)", 2, "42", nullptr, nullptr, "@crf450-tag.png", nullptr);
  plate = plate_pixels(tagged->number_plate_texture);
  write_picture("number_plate_red.png", plate);
  blank = &plate[(2 * 128 + 2) * 4];
  // The tag's 1.5,0,-1 is clamped to 1,0,0, which is pure red.
  EXPECT_EQ(std::vector<uint8_t>(blank, blank + 3), (std::vector<uint8_t>{255, 0, 0}));
  bike_destroy(tagged);

  // A colour that is no number changes nothing, like a tag cut short.
  Bike* unreadable = bike_create("crf450(2011)", 3, "8", nullptr, nullptr, "@crf450-nan.png", nullptr);
  plate = plate_pixels(unreadable->number_plate_texture);
  blank = &plate[(2 * 128 + 2) * 4];
  EXPECT_EQ(std::vector<uint8_t>(blank, blank + 3), (std::vector<uint8_t>{255, 255, 255}));
  darkest = 255 * 3;
  for (size_t i = 0; i < plate.size(); i += 4)
    darkest = std::min(darkest, plate[i] + plate[i + 1] + plate[i + 2]);
  // The digits must still be black: had the tag's foreground been taken, its blue of 1 would keep
  // every sum above 0.
  EXPECT_EQ(darkest, 0);
  bike_destroy(unreadable);
  gl_probe();
}

}  // namespace
