// The generated bike and rider models and textures: every name the table
// and the robot roster load exists, each model keeps its budget and its
// mesh order, the rider rig has its nine bones, the wheels are the
// physics tori, nothing of the frame or fork reaches into a tyre, each
// model lies in its body's coordinates, and the textures are powers of two
// with their info tags.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/data/stream.h"
#include "base/gfx/image.h"
#include "base/gfx/model.h"
#include "base/gfx/text.h"
#include "bike/bike.h"
#include "bike/rider.h"
#include "bike/shape.h"
#include "support/data_package.h"
#include "support/files.h"
#include "tools/mkdata/bike_art.h"
#include "tools/mkdata/bike_geometry.h"

namespace {

// Three tests read this list beside the model table. A name holding neither "rider" nor "wheels"
// counts as a bike texture: it must then be 512 texels wide and takes part in the plate contrast
// check.
const char* const ROSTER_TEXTURES[] = {
    "@rider_body-alt1.png", "@rider_body-alt2.png", "@rider_body-alt3.png",
    "@rider_head-alt1.png", "@rider_head-alt2.png", "@rider_head-alt3.png",
    "@wheels-alt1.png",     "@wheels-alt2.png",     "@kx125-alt1.png",
    "@yz125-alt1.png",      "@cr125-alt1.png",      "@rm125-alt1.png",
    "@crf250-alt1.png",     "@crf250-alt2.png",     "@kx250f-alt1.png",
    "@kx250f-alt2.png",     "@yz250f-alt1.png",     "@yz250f-alt2.png",
    "@rmz250-alt1.png",     "@rmz250-alt2.png",     "@wheels_norm.png",
    "@wheels_spec.png",     "@rider_head_norm.png", "@rider_head_spec.png"};

class BikeArt : public ::testing::Test {
 protected:
  // The package must be in use before a test loads by name. A failed ASSERT here makes gtest skip
  // the test body, so tests may use model without a null check.
  void SetUp() override {
    ASSERT_TRUE(test_use_data_package());
    model = g_bike_models[0];
  }
  // The tests never free what model_load and shape_load hand them. gtest also runs this after an
  // ASSERT has ended a body early.
  void TearDown() override {
    model_reset_for_test();
    shape_reset_for_test();
  }
  const BikeModel* model = nullptr;
};

bool file_exists(const char* name) {
  DataStream* s = data_open(name, "rb");
  if (s) data_close(s);
  return s != nullptr;
}

// Returns the row's own pointers, not copies of the text, which lets ModelsKeepBudgetAndMeshOrder
// tell the parts apart by comparing addresses.
std::vector<const char*> model_names(const BikeModel* m) {
  return {m->frame_model_name,     m->fork_upper_model_name,  m->fork_lower_model_name,
          m->swingarm_model_name,  m->front_wheel_model_name, m->rear_wheel_model_name,
          m->head_model_name,      m->rider_model_name,       m->rider_fp_model_name,
          m->side_plates_model_name, m->front_plate_model_name, m->rider_plate_model_name};
}

// Follows next, the meshes of one variant, and never next_lod, so each level of detail is counted
// on its own.
int triangles(const Model* m) {
  int t = 0;
  for (const Mesh* mesh = m; mesh; mesh = mesh->next) t += mesh->triangle_count;
  return t;
}
int vertices(const Model* m) {
  int v = 0;
  for (const Mesh* mesh = m; mesh; mesh = mesh->next) v += mesh->vertex_count;
  return v;
}

TEST_F(BikeArt, EveryNameOfTheTableAndRosterIsThere) {
  for (int i = 0; g_bike_models[i]; i++) {
    const BikeModel* m = g_bike_models[i];
    SCOPED_TRACE(m->name);
    // EXPECT rather than ASSERT, so that one run lists every missing file.
    for (const char* name : model_names(m)) {
      Model* loaded = model_load(name);
      EXPECT_NE(loaded, nullptr) << name;
    }
    for (const char* name :
         {m->bike_texture_name, m->wheel_texture_name, m->rider_texture_name, m->head_texture_name})
      EXPECT_TRUE(file_exists(name)) << name;
    // Cuts the four characters of the extension and puts the normal map's ending in their place:
    // "@a.png" becomes "@a_norm.png".
    std::string normal = m->bike_texture_name;
    normal = normal.substr(0, normal.size() - 4) + "_norm.png";
    EXPECT_TRUE(file_exists(normal.c_str())) << normal;
  }
  for (const char* name : ROSTER_TEXTURES) EXPECT_TRUE(file_exists(name)) << name;
}

TEST_F(BikeArt, ModelsKeepBudgetAndMeshOrder) {
  // Holds names by their text, so a model that several rows share has its meshes checked once.
  std::set<std::string> seen;
  for (int i = 0; g_bike_models[i]; i++) {
    const BikeModel* m = g_bike_models[i];
    int bike_triangles = 0;
    for (const char* name : model_names(m)) {
      Model* loaded = model_load(name);
      ASSERT_NE(loaded, nullptr) << name;
      // These compare addresses, not text. That works because model_names copied the pointers from
      // the same row m.
      bool rider = name == m->rider_model_name || name == m->rider_fp_model_name ||
                   name == m->rider_plate_model_name;
      bool bike_part = !rider && name != m->head_model_name;
      // Must stay ahead of the seen check: a shared part still counts toward the budget of each
      // row that uses it.
      if (bike_part) bike_triangles += triangles(loaded);
      if (!seen.insert(name).second) continue;
      SCOPED_TRACE(name);
      for (Model* variant = loaded; variant; variant = variant->next_lod) {
        // Starts afresh for each variant. Once a reflective mesh has passed, a later mesh of
        // another material fails: lit, lit, reflective passes, while lit, reflective, lit fails at
        // the third.
        bool reflective = false;
        for (const Mesh* mesh = variant; mesh; mesh = mesh->next) {
          if (mesh->material == MODEL_MATERIAL_REFLECTIVE) {
            reflective = true;
          } else {
            EXPECT_FALSE(reflective) << "a lit mesh after a reflective one";
          }
          EXPECT_EQ(mesh->bone_count, rider ? BONE_COUNT : 0);
          // For a rigid model the condition is false at once, so its weights are never read.
          for (int v = 0; rider && v < mesh->vertex_count; v++) {
            // Weights lie in one row of bone_count floats per vertex; with nine bones, those of
            // vertex 2 start at index 18.
            const float* w = mesh->weights + v * mesh->bone_count;
            float sum = 0;
            int used = 0;
            for (int k = 0; k < mesh->bone_count; k++) {
              sum += w[k];
              // The comparison adds 0 or 1, so used counts the bones that pull on this vertex. At
              // most two may, and their weights must sum to 1.
              used += w[k] > 0;
            }
            ASSERT_NEAR(sum, 1, 1e-3);
            ASSERT_LE(used, 2);
          }
        }
        // Every lower variant is measured against the first one, not against the one just before
        // it.
        if (variant != loaded) {
          EXPECT_LT(triangles(variant), triangles(loaded));
        }
      }
      // The vertex limits hold for the full rider alone, and only for its first variant.
      if (name == m->rider_model_name) {
        EXPECT_LE(vertices(loaded), 1500);
        EXPECT_GE(vertices(loaded), 600);
      }
      if (name == m->frame_model_name || name == m->front_wheel_model_name ||
          name == m->rider_model_name || name == m->rider_fp_model_name) {
        // Counts the variants after the first: two here means three levels of detail in all. The
        // rear wheel is not among the models held to this.
        int variants = 0;
        for (Model* v = loaded->next_lod; v; v = v->next_lod) variants++;
        EXPECT_EQ(variants, 2);
      }
    }
    // The sum covers the eight parts left after the head and the three rider models are taken out,
    // each at its first variant.
    EXPECT_LE(bike_triangles, 6500) << m->name;
    EXPECT_GE(bike_triangles, 3000) << m->name;
  }
}

TEST_F(BikeArt, WheelsReachTheTorusOuterRadius) {
  for (int front = 0; front < 2; front++) {
    const WheelSpec& spec = front ? model->front_wheel_spec : model->rear_wheel_spec;
    Model* wheel = model_load(front ? model->front_wheel_model_name : model->rear_wheel_model_name);
    ASSERT_NE(wheel, nullptr);
    float reach = 0;
    // The axle runs along x, so a vertex's distance from it is the hypotenuse of y and z in the
    // wheel's own coordinates. The farthest vertex must match the physics torus within one percent
    // either way, so a wheel drawn too small fails as well.
    for (const Mesh* mesh = wheel; mesh; mesh = mesh->next)
      for (int v = 0; v < mesh->vertex_count; v++)
        reach = fmaxf(reach, std::hypot(mesh->positions[v * 3 + 1], mesh->positions[v * 3 + 2]));
    float outer = spec.major_radius + spec.tube_radius;
    EXPECT_NEAR(reach, outer, 0.01f * outer);
  }
}

// Whether a rest-frame point lies inside a tyre torus.
bool in_torus(const float p[3], const float centre[3], const float axis[3], float major,
              float tube) {
  // Splits the offset from the centre into a part along the axle and a part in the wheel's plane,
  // then measures how far the point is from the tube's centre circle. The axis must have unit
  // length. With major 1 and tube 0.2, a point 1.1 out and 0.1 along gives 0.01 + 0.01 = 0.02,
  // less than 0.04, so it is inside.
  float d[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
  float along = d[0] * axis[0] + d[1] * axis[1] + d[2] * axis[2];
  float radial[3] = {d[0] - axis[0] * along, d[1] - axis[1] * along, d[2] - axis[2] * along};
  float r = std::hypot(radial[0], radial[1], radial[2]) - major;
  return r * r + along * along < tube * tube;
}

// p turned by angle about the line through c along unit axis a.
void turn(float p[3], const float c[3], const float a[3], float angle) {
  // Rodrigues' rotation: the part along the axis stays, the part across it turns. All inputs are
  // worked out before p is written, so p can be changed in place. A positive quarter turn about x
  // takes +z to -y, which decides the sign used for the swingarm below.
  float d[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
  float cs = cosf(angle), sn = sinf(angle);
  float dot = d[0] * a[0] + d[1] * a[1] + d[2] * a[2];
  float x[3] = {a[1] * d[2] - a[2] * d[1], a[2] * d[0] - a[0] * d[2], a[0] * d[1] - a[1] * d[0]};
  for (int k = 0; k < 3; k++) p[k] = c[k] + d[k] * cs + x[k] * sn + a[k] * dot * (1 - cs);
}

// Every vertex of a model, in the bike's rest frame.
std::vector<std::array<float, 3>> rest_vertices(const BikeModel* m, const char* name, int body) {
  std::vector<std::array<float, 3>> out;
  // Model vertices are stored relative to their body, so adding the body's rest position brings
  // different bodies into one frame. Only the first variant is walked.
  float rest[3];
  bike_body_rest_position(m, body, rest);
  for (const Mesh* mesh = model_load(name); mesh; mesh = mesh->next)
    for (int v = 0; v < mesh->vertex_count; v++)
      out.push_back({mesh->positions[v * 3] + rest[0], mesh->positions[v * 3 + 1] + rest[1],
                     mesh->positions[v * 3 + 2] + rest[2]});
  return out;
}

TEST_F(BikeArt, NothingReachesIntoATyre) {
  const WheelSpec& front = model->front_wheel_spec;
  const WheelSpec& rear = model->rear_wheel_spec;
  float steer[3], length = 0;
  for (int k = 0; k < 3; k++) {
    // Points from the fork lower up to the steering anchor. Once scaled to unit length, moving
    // along it by a positive distance compresses the fork.
    steer[k] = model->steering_pos[k] - model->fork_lower_pos[k];
    length += steer[k] * steer[k];
  }
  length = sqrtf(length);
  for (float& s : steer) s /= length;
  const float x_axis[3] = {1, 0, 0};
  struct Pose {
    const char* what;
    // compression is the share of fork_travel used, 0 to 1; lock is the steering angle in radians,
    // 45 degrees to either side.
    float compression, lock;
  } poses[] = {{"rest", 0, 0},
               {"full compression", 1, 0},
               {"full compression, left lock", 1, (float)M_PI / 4},
               {"full compression, right lock", 1, -(float)M_PI / 4}};
  for (const Pose& pose : poses) {
    SCOPED_TRACE(pose.what);
    float centre[3], axis[3] = {1, 0, 0};
    for (int k = 0; k < 3; k++)
      centre[k] = front.pos[k] + steer[k] * model->fork_travel * pose.compression;
    // The centre turns about the line through the steering anchor, so it swings by its offset from
    // that line. The axle is a direction, not a point, and is therefore turned about the origin.
    turn(centre, model->steering_pos, steer, pose.lock);
    const float origin[3] = {0, 0, 0};
    turn(axis, origin, steer, pose.lock);
    // The fork upper turns with the wheel; the frame does not.
    int inside = 0;
    for (auto& p : rest_vertices(model, model->frame_model_name, BODY_FRAME))
      inside += in_torus(p.data(), centre, axis, front.major_radius, front.tube_radius);
    float straight[3];
    // The fork upper and the wheel turn together, so their distance is the same at any lock.
    // Leaving both unturned gives the same answer without turning each vertex.
    for (int k = 0; k < 3; k++)
      straight[k] = front.pos[k] + steer[k] * model->fork_travel * pose.compression;
    for (auto& p : rest_vertices(model, model->fork_upper_model_name, BODY_STEERING))
      inside += in_torus(p.data(), straight, x_axis, front.major_radius, front.tube_radius);
    EXPECT_EQ(inside, 0);
  }
  // Both frames are tried against the rear wheel, pivot and travel of the table's first row.
  for (const char* frame : {"@crf450_frame.wm", "@cr125_frame.wm"})
    for (float travel : {0.0f, 1.0f}) {
      SCOPED_TRACE(std::string(frame) + (travel > 0 ? " full travel" : " rest"));
      float centre[3] = {rear.pos[0], rear.pos[1], rear.pos[2]};
      // The wheel lies on the +z side of the pivot, so a negative angle raises it. Its axle is
      // parallel to the turning axis and stays x_axis.
      turn(centre, model->swingarm_pivot, x_axis, -model->rear_travel * travel);
      if (travel > 0) {
        // Guards the sign of the turn: a wheel swung down instead could clear the frame and let
        // the count below pass for the wrong reason.
        EXPECT_GT(centre[1], rear.pos[1]);
      }
      int inside = 0;
      for (auto& p : rest_vertices(model, frame, BODY_FRAME))
        inside += in_torus(p.data(), centre, x_axis, rear.major_radius, rear.tube_radius);
      EXPECT_EQ(inside, 0);
    }
}

TEST_F(BikeArt, RigidModelsSitOnTheirShapes) {
  struct Part {
    const char* model;
    int body;
  } parts[] = {{model->frame_model_name, BODY_FRAME},
               {model->fork_upper_model_name, BODY_STEERING},
               {model->fork_lower_model_name, BODY_FORK_LOWER},
               {model->swingarm_model_name, BODY_SWINGARM},
               {model->front_wheel_model_name, BODY_FRONT_WHEEL},
               {model->rear_wheel_model_name, BODY_REAR_WHEEL}};
  for (const Part& part : parts) {
    SCOPED_TRACE(part.model);
    // The limits start inside out, so the first vertex sets both. With no vertices they stay so,
    // and every sphere fails.
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (auto& p : rest_vertices(model, part.model, part.body))
      for (int k = 0; k < 3; k++) lo[k] = fminf(lo[k], p[k]), hi[k] = fmaxf(hi[k], p[k]);
    Shape* shape = shape_load(bike_shape_name(model, part.body));
    ASSERT_NE(shape, nullptr);
    float rest[3];
    bike_body_rest_position(model, part.body, rest);
    // Every sphere's centre lies within the model's extent.
    for (int i = 0; i < shape->count; i++)
      for (int k = 0; k < 3; k++) {
        // Vertices and centres get the same rest offset, so it cancels out: the test really
        // compares the two in the body's own coordinates. A model built around another origin
        // would miss its spheres. Only centres are held to the extent, with 0.05 to spare; a
        // sphere's surface may stand out.
        float c = shape->spheres[i].centre[k] + rest[k];
        EXPECT_GE(c, lo[k] - 0.05f);
        EXPECT_LE(c, hi[k] + 0.05f);
      }
  }
}

TEST_F(BikeArt, TexturesArePowersOfTwoWithTheirTags) {
  int tagged = 0;
  std::set<std::string> names;
  for (int i = 0; g_bike_models[i]; i++)
    for (const char* n : {g_bike_models[i]->bike_texture_name, g_bike_models[i]->wheel_texture_name,
                          g_bike_models[i]->rider_texture_name, g_bike_models[i]->head_texture_name})
      names.insert(n);
  for (const char* n : ROSTER_TEXTURES) names.insert(n);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    uint8_t* pixels = nullptr;
    int width = 0, height = 0, depth = 0;
    char* info = nullptr;
    ASSERT_TRUE(image_read_png(name.c_str(), &pixels, &width, &height, &depth, &info));
    EXPECT_EQ(width, height);
    // A power of two shares no bit with the number below it: 256 & 255 is 0, but 384 & 383 is 256.
    EXPECT_EQ(width & (width - 1), 0);
    bool bike = name.find("rider") == std::string::npos && name.find("wheels") == std::string::npos;
    EXPECT_EQ(width, bike ? 512 : 256);
    if (info && strstr(info, "[numberbackground:")) {
      float rgb[3];
      // 18 is the length of "[numberbackground:", so reading starts at the first number. A tag
      // that is present must hold three of them.
      EXPECT_EQ(sscanf(strstr(info, "[numberbackground:") + 18, "%f,%f,%f", &rgb[0], &rgb[1], &rgb[2]), 3);
      tagged++;
    }
    free(pixels);
    free(info);
  }
  EXPECT_GE(tagged, 3);
}

// Relative luminance of an sRGB colour (0 black, 1 white).
float luminance(const uint8_t* rgb) {
  // Each channel is taken back from the sRGB curve to linear light before weighting. Grey 128 is
  // about 0.50 as stored but only 0.22 in luminance. The weights add up to 1, so white gives 1.
  float l = 0;
  const float WEIGHTS[3] = {0.2126f, 0.7152f, 0.0722f};
  for (int c = 0; c < 3; c++) {
    float v = rgb[c] / 255.0f;
    l += WEIGHTS[c] * (v <= 0.04045f ? v / 12.92f : powf((v + 0.055f) / 1.055f, 2.4f));
  }
  return l;
}

// A picture's pixel (RGB or RGBA), top row first, and its info text.
struct Picture {
  // The struct owns pixels and info and frees them in its destructor. It must not be copied, since
  // both copies would free the same buffers.
  uint8_t* pixels = nullptr;
  int width = 0, height = 0, depth = 0;
  char* info = nullptr;
  // ASSERT cannot be used in a constructor because it returns a value-less return, so a failed
  // read is only recorded here and the tests check pixels before using them.
  explicit Picture(const char* name) { EXPECT_TRUE(image_read_png(name, &pixels, &width, &height, &depth, &info)) << name; }
  ~Picture() {
    free(pixels);
    free(info);
  }
  const uint8_t* at(int x, int y) const { return pixels + ((size_t)y * width + x) * depth; }
  // The colour of a "[tag:r,g,b]" in the info text, else fallback.
  void tag(const char* name, uint8_t* out) const {
    // A missing tag or one without three numbers leaves out untouched, so callers fill it with the
    // fallback first.
    const char* at = info ? strstr(info, name) : nullptr;
    float rgb[3];
    if (!at || sscanf(at + strlen(name), "%f,%f,%f", &rgb[0], &rgb[1], &rgb[2]) != 3) return;
    // Values are clamped to 0..1, then cut off rather than rounded: 0.5 becomes 127.
    for (int c = 0; c < 3; c++) out[c] = (uint8_t)(std::fmin(std::fmax(rgb[c], 0.0f), 1.0f) * 255);
  }
};

// Every bike texture the table, the roster and the special edition load.
std::set<std::string> bike_textures() {
  std::set<std::string> names;
  for (int i = 0; g_bike_models[i]; i++) names.insert(g_bike_models[i]->bike_texture_name);
  for (const char* n : ROSTER_TEXTURES)
    if (!strstr(n, "rider") && !strstr(n, "wheels")) names.insert(n);
  return names;
}

// The first entry serves as the default jersey in PlatesOfEveryRowAtFourTimes, so it has to stay
// first.
const char* const RIDER_BODIES[] = {"@rider_body.png", "@rider_body-alt1.png", "@rider_body-alt2.png",
                                    "@rider_body-alt3.png"};

// The digits of a plate are its foreground colour (the digit font's ink,
// white-rimmed by the background colour): they must stand off the bike's
// plate ground and the back panel of every rider's jersey.
TEST_F(BikeArt, NumbersReadOnEveryPlateAndBack) {
  for (const std::string& name : bike_textures()) {
    Picture bike(name.c_str());
    ASSERT_TRUE(bike.pixels);
    uint8_t digits[3] = {0, 0, 0};
    bike.tag("[numberforeground:", digits);
    // The texel in the middle of the plate's rectangle stands for the whole ground.
    const uint8_t* plate = bike.at((ATLAS_PLATE.x0 + ATLAS_PLATE.x1) / 2, (ATLAS_PLATE.y0 + ATLAS_PLATE.y1) / 2);
    // The difference works both ways, light on dark or dark on light. Black digits, for example,
    // need a ground of at least 0.4, which is a grey of about 170 or lighter.
    EXPECT_GE(std::fabs(luminance(digits) - luminance(plate)), 0.4f) << name << " on its plate";
    for (const char* body : RIDER_BODIES) {
      Picture rider(body);
      ASSERT_TRUE(rider.pixels);
      const uint8_t* panel = rider.at((RIDER_PANEL.x0 + RIDER_PANEL.x1) / 2, (RIDER_PANEL.y0 + RIDER_PANEL.y1) / 2);
      EXPECT_GE(std::fabs(luminance(digits) - luminance(panel)), 0.4f) << name << " on the back of " << body;
    }
  }
}

// Pictures for people: each row's number plate as the game paints it
// (128 texels, the digit font, the texture's colours) over the bike's plate
// and over the default jersey's back panel, at 4x.
TEST_F(BikeArt, PlatesOfEveryRowAtFourTimes) {
  // text_into_image is passed no font, so both global digit fonts are loaded before the loop and
  // reset after it.
  ASSERT_EQ(font_load(&g_font_digits, "@numbers.png", "0123456789"), 1);
  ASSERT_EQ(font_load(&g_font_digits_condensed, "@numbers-condensed.png", "0123456789"), 1);
  std::string dir = "test-output/bike-views/";
  test_make_folders(dir);
  Picture rider(RIDER_BODIES[0]);
  const uint8_t* panel = rider.at((RIDER_PANEL.x0 + RIDER_PANEL.x1) / 2, (RIDER_PANEL.y0 + RIDER_PANEL.y1) / 2);
  const int SIDE = 128, ZOOM = 4, W = 2 * SIDE * ZOOM, H = SIDE * ZOOM;
  for (int i = 0; g_bike_models[i]; i++) {
    const BikeModel* m = g_bike_models[i];
    Picture bike(m->bike_texture_name);
    ASSERT_TRUE(bike.pixels);
    uint8_t a[3] = {255, 255, 255}, b[3] = {0, 0, 0};
    bike.tag("[numberbackground:", a);
    bike.tag("[numberforeground:", b);
    std::vector<uint8_t> plate((size_t)SIDE * SIDE * 4);
    // Starts white with zero alpha, so texels the text leaves alone show the ground beneath.
    for (size_t k = 0; k < plate.size(); k += 4) plate[k] = plate[k + 1] = plate[k + 2] = 255, plate[k + 3] = 0;
    text_into_image(plate.data(), SIDE, SIDE, 1, 1, 1, 1, "38");
    // Both entries point into the pixels of bike and rider, so the two pictures must outlive their
    // use.
    const uint8_t* ground[2] = {bike.at((ATLAS_PLATE.x0 + ATLAS_PLATE.x1) / 2, (ATLAS_PLATE.y0 + ATLAS_PLATE.y1) / 2),
                                panel};
    std::vector<uint8_t> rgb((size_t)W * H * 3);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        // The left half is the bike's plate, the right the jersey. Column 600 gives half 1 and,
        // after the remainder by 512 and the division by 4, plate column 22.
        int half = x / (SIDE * ZOOM);
        // The writer takes the bottom row first.
        const uint8_t* t = &plate[((size_t)(SIDE - 1 - y / ZOOM) * SIDE + (x % (SIDE * ZOOM)) / ZOOM) * 4];
        for (int c = 0; c < 3; c++) {
          // The font's brightness picks between the two colours: 0 gives the foreground, 255 the
          // background that forms the rim. Alpha then lays that ink over the ground. With
          // foreground 0, background 255, brightness and alpha both 128 and ground 100, the ink is
          // 128 and the result 114.
          float ink = b[c] + (a[c] - b[c]) * t[c] / 255.0f, alpha = t[3] / 255.0f;
          rgb[((size_t)y * W + x) * 3 + c] = (uint8_t)lroundf(ground[half][c] + (ink - ground[half][c]) * alpha);
        }
      }
    std::string file = dir + "plates-" + m->name + ".png";
    EXPECT_TRUE(image_write_png_rgb(file.c_str(), rgb.data(), W, H)) << file;
  }
  font_reset(&g_font_digits);
  font_reset(&g_font_digits_condensed);
}

}  // namespace
