#include "tools/trackgen/furnish.h"

#include <algorithm>
#include <cmath>

#include "tools/mkdata/kit/kit.h"
#include "tools/trackgen/noise.h"
#include "tools/trackgen/props.h"
#include "world/gates.h"

namespace {

constexpr float GATE_SPACING = 190.0f;   // checkpoints about this far apart
constexpr float GATE_MIN_GAP = 100.0f;
constexpr float GATE_MARGIN = 8.0f;      // radius beyond the bed's half width
constexpr float FINISH_BEFORE_JOIN = 150.0f;
constexpr float PAST_JUMP = 20.0f;       // a checkpoint this far past a landing
constexpr float FLAGGER_HEIGHT = 6.0f;
// The fence round the field: lengths of it end to end this far inside its
// edge (on the main field; smaller ones scale it), so that no bike rides
// off the edge of the world.
constexpr float FENCE_IN = 100.0f;
constexpr float FENCE_CLEARANCE = 30.0f;  // feet from every bed at least
constexpr uint32_t TREE_SEED = 3301, FAN_SEED = 3307;

struct Frame {  // a station's place and axes: forward and left
  float x, z, fx, fz, lx, lz, width;
};

Frame frame(const CourseStation& s) { return {s.x, s.z, s.dx, s.dz, s.dz, -s.dx, s.width}; }

float heading_along(float dx, float dz) { return atan2f(-dz, dx); }

// Evenly spaced switch points over a lap of n entries, the last entry one.
std::vector<int> mark_switches(const std::vector<int>& gates) {
  int n = (int)gates.size(), k = std::max(1, (int)lroundf(n / 3.0f));
  std::vector<int> entries(n);
  for (int i = 0; i < n; i++) entries[i] = gates[i] + GATE_NO_SWITCH_POINT;
  for (int j = 0; j < k; j++) entries[n - 1 - (j * n) / k] -= GATE_NO_SWITCH_POINT;
  return entries;
}

void add_checkpoint(Furnishing* out, const CourseStation& s) {
  out->checkpoints.push_back({s.x, s.bed, s.z, s.dx, s.dz, s.width / 2 + GATE_MARGIN});
}

bool is_jump(const CourseFeature& f) {
  return f.kind == COURSE_TABLETOP || f.kind == COURSE_DOUBLE || f.kind == COURSE_STEP_UP;
}

// Loop checkpoints: one past every jump, the finish before the join, and
// as many between as keep them GATE_MIN_GAP..about GATE_SPACING apart.
std::vector<float> loop_gate_distances(const CoursePath& loop) {
  float lap = loop.stations.back().distance + (loop.stations[1].distance - loop.stations[0].distance);
  std::vector<float> fixed = {60.0f};
  for (const CourseFeature& f : loop.features)
    if (is_jump(f)) fixed.push_back(f.end + PAST_JUMP);
  float finish = lap - FINISH_BEFORE_JOIN;
  std::sort(fixed.begin(), fixed.end());
  std::vector<float> kept;
  for (float d : fixed)
    if (d < finish - GATE_MIN_GAP && (kept.empty() || d - kept.back() >= GATE_MIN_GAP)) kept.push_back(d);
  kept.push_back(finish);
  std::vector<float> all = {kept[0]};
  for (size_t i = 1; i < kept.size(); i++) {
    float gap = kept[i] - kept[i - 1];
    int parts = std::max(1, (int)ceilf(gap / GATE_SPACING));
    for (int p = 1; p <= parts; p++) all.push_back(kept[i - 1] + gap * p / parts);
  }
  return all;
}

void lay_gates(const Course& course, Furnishing* out) {
  const CourseStart& start = course.start;
  float angle = atan2f(-start.dx, -start.dz);  // riders face -(sin a, cos a): down the pad
  for (int g = 0; g < COURSE_GATES; g++) {
    out->start_x.push_back(start.gate_x[g]);
    out->start_z.push_back(start.gate_z[g]);
    out->start_angle.push_back(angle);
  }
  // The funnel's gates, then the loop from the join round to the finish.
  const CoursePath& spur = course.spur;
  float spur_length = spur.stations.back().distance;
  std::vector<int> funnel;
  for (float d : {spur_length - 240.0f, spur_length - 80.0f}) {
    funnel.push_back((int)out->checkpoints.size());
    add_checkpoint(out, course_station_at(spur, d));
  }
  std::vector<int> loop;
  for (float d : loop_gate_distances(course.loop)) {
    loop.push_back((int)out->checkpoints.size());
    add_checkpoint(out, course_station_at(course.loop, d));
  }
  std::vector<int> first = funnel;
  first.insert(first.end(), loop.begin(), loop.end());
  out->first_lap = mark_switches(first);
  out->normal_lap = mark_switches(loop);
}

// The first checkpoint at or past station distance d on the loop.
int checkpoint_past(const Course& course, const Furnishing& f, float d) {
  int first_loop = 2;
  for (int i = first_loop; i < (int)f.checkpoints.size(); i++) {
    const CourseStation& s = course_station_at(course.loop, d);
    const FurnishCheckpoint& c = f.checkpoints[i];
    float ahead = (c.x - s.x) * s.dx + (c.z - s.z) * s.dz;
    if (ahead >= 0 && hypotf(c.x - s.x, c.z - s.z) < 120) return i;
  }
  return -1;
}

void lay_flaggers(const Course& course, Furnishing* out) {
  const CourseStart& start = course.start;
  const CourseStation& pad = course_station_at(course.spur, 60);
  float lx = start.dz, lz = -start.dx, side = pad.width / 2 + 6;
  float x = start.gate_x[COURSE_GATES - 1], z = start.gate_z[COURSE_GATES - 1];
  float across = (x - pad.x) * lx + (z - pad.z) * lz;
  float gx = x + lx * (side - across) + start.dx * 2, gz = z + lz * (side - across) + start.dz * 2;
  out->start_flagger = {gx, gz, {}};
  out->start_flagger_end = {gx + lx * 6, gz + lz * 6, {}};
  const FurnishCheckpoint& finish = out->checkpoints[out->normal_lap.back() % GATE_NO_SWITCH_POINT];
  float r = finish.radius - GATE_MARGIN + 6;
  out->lap_flagger = {finish.x + finish.dz * r, finish.z - finish.dx * r, {}};
  for (const CourseFeature& f : course.loop.features) {
    // Where the landing hides behind the lip: a high one, or one whose face
    // runs on below the bed.
    if (!is_jump(f) || (f.height < 4 && f.jump.face_drop <= f.jump.crest_height)) continue;
    Frame lip = frame(course_station_at(course.loop, f.jump.lip - 12));
    int past = checkpoint_past(course, *out, f.end);
    if (past < 0) continue;
    float w = lip.width / 2 + 7;
    out->gate_flaggers.push_back({lip.x + lip.lx * w, lip.z + lip.lz * w, {past}});
  }
}

FurnishObject statue(float x, float z, float angle, const char* kind, float radius) {
  FurnishObject o{};
  o.x = x;
  o.z = z;
  o.angle = angle;
  std::string stem = std::string("@objects/") + kind;
  o.model = stem + ".wm";
  o.texture = stem + (std::string(kind) == "barrier" ? ".png" : ".ppm");
  o.shape = stem + ".shp";
  o.radius = radius;
  return o;
}

FurnishObject billboard(float x, float z, float height, float width_factor, std::string texture) {
  FurnishObject o{};
  o.x = x;
  o.z = z;
  o.height = height;
  o.width_factor = width_factor;
  o.texture = std::move(texture);
  return o;
}

// How far outside every bed a point lies (large when far from the course).
float clearance(const CourseIndex& index, float x, float z) {
  CourseHit hit = course_locate(index, x, z);
  return hit.path ? hit.edge : 1e9f;
}

void lay_statues(const Course& course, const CourseIndex& index, Furnishing* out) {
  // Hay bales on the outside of the turns.
  for (const CourseFeature& f : course.loop.features) {
    if (f.kind != COURSE_BERM && f.kind != COURSE_FLAT_TURN) continue;
    for (float d = f.start + 6; d < f.end - 6; d += 11) {
      const CourseStation& s = course_station_at(course.loop, d);
      float out_side = s.curvature > 0 ? -1.0f : 1.0f, w = s.width / 2 + 4;
      float x = s.x + s.dz * w * out_side, z = s.z - s.dx * w * out_side;
      if (clearance(index, x, z) > 2.2f)
        out->statues.push_back(statue(x, z, heading_along(s.dx, s.dz), "haybale", 2.0f));
    }
  }
  // Barriers along both sides of the pad, from behind the last row to the gate line.
  const CourseStart& start = course.start;
  const CourseStation& pad = course_station_at(course.spur, 60);
  float lx = start.dz, lz = -start.dx, half = pad.width / 2 + 3;
  float angle = heading_along(start.dx, start.dz);
  for (float along = -50; along <= 14; along += 6.4f)
    for (float side : {-1.0f, 1.0f}) {
      float x = pad.x + start.dx * along + lx * half * side;
      float z = pad.z + start.dz * along + lz * half * side;
      if (clearance(index, x, z) > 2.8f) out->statues.push_back(statue(x, z, angle, "barrier", 3.2f));
    }
  auto beside_pad = [&](float along, float across, float a, const char* kind, float radius) {
    float x = pad.x + start.dx * along + lx * across, z = pad.z + start.dz * along + lz * across;
    out->statues.push_back(statue(x, z, a, kind, radius));
  };
  beside_pad(2, pad.width / 2 + 16, angle, "tower", 4.3f);
  beside_pad(-30, -(pad.width / 2 + 18), angle, "tent", 7.0f);
  // A board that turns to the camera (angle 3.5: 2^3.5 ft) just before the
  // finish, on the lap flagger's side: the other side of the finish
  // straight is the start's funnel running in beside it.
  const FurnishCheckpoint& finish = out->checkpoints[out->normal_lap.back() % GATE_NO_SWITCH_POINT];
  float r = finish.radius - GATE_MARGIN + 12, before = 14;
  out->statues.push_back(statue(finish.x + finish.dz * r - finish.dx * before,
                                finish.z - finish.dx * r - finish.dz * before, 3.5f, "board", 2.7f));
  // Flag poles that stand upright on the hill's slopes (angle -7).
  int poles = 0;
  for (int k = 0; k < 24 && poles < 3; k++) {
    float a = k * 0.2618f, x = course.hill_x + 140 * cosf(a), z = course.hill_z + 140 * sinf(a);
    if (clearance(index, x, z) < 20) continue;
    out->statues.push_back(statue(x, z, -7.0f, "flagpole", 1.5f));
    poles++;
  }
  // The fence, last, so that the statues before it keep their places in
  // the list: along each side of the square, its lengths a little apart.
  float in = FENCE_IN * course.field / COURSE_FIELD, far = course.field - in;
  int count = (int)((far - in) / PROPS_FENCE_LENGTH);
  for (int side = 0; side < 4; side++)
    for (int k = 0; k < count; k++) {
      float along = in + (k + 0.5f) * (far - in) / count;
      float x = side < 2 ? along : side == 2 ? in : far;
      float z = side >= 2 ? along : side == 0 ? in : far;
      float angle = side < 2 ? heading_along(1, 0) : heading_along(0, 1);
      if (clearance(index, x, z) > FENCE_CLEARANCE + PROPS_FENCE_LENGTH / 2)
        out->statues.push_back(statue(x, z, angle, "fence", PROPS_FENCE_LENGTH / 2));
    }
}

void lay_billboards(const Course& course, const CourseIndex& index, Furnishing* out) {
  // Trees in woods: a jittered grid thinned by slow noise, clear of the course.
  const float cell = 44 * course.field / COURSE_FIELD, edge = 24 * course.field / COURSE_FIELD;
  int cells = (int)(course.field / cell);
  struct Kind {
    const char* texture;
    float width, low, high;
  } kinds[] = {{"@objects/tree-pine.png", 0.5f, 26, 44},
               {"@objects/tree-broad.png", 1.0f, 22, 34},
               {"@objects/tree-autumn.png", 1.0f, 20, 30},
               {"@objects/tree-birch.png", 0.5f, 20, 30}};
  for (int j = 0; j < cells; j++)
    for (int i = 0; i < cells; i++) {
      float x = (i + 0.2f + 0.6f * noise_unit(i, j, TREE_SEED)) * cell;
      float z = (j + 0.2f + 0.6f * noise_unit(i, j, TREE_SEED + 1)) * cell;
      float woods = noise_value(x / 300, z / 300, TREE_SEED + 2);
      if (woods < 0.48f || noise_unit(i, j, TREE_SEED + 3) > (woods - 0.4f) * 2.2f) continue;
      if (x < edge || z < edge || x > course.field - edge || z > course.field - edge) continue;
      if (clearance(index, x, z) < 18) continue;
      const Kind& k = kinds[noise_hash(i, j, TREE_SEED + 4) % 4];
      float h = k.low + (k.high - k.low) * noise_unit(i, j, TREE_SEED + 5);
      out->billboards.push_back(billboard(x, z, h, k.width, k.texture));
    }
  // Spectators behind the outside of the jumps and turns, in shirts of
  // many colours.
  const uint32_t shirts[] = {0xd23b2f, 0x2f6fd2, 0xf2c12e, 0x36a852, 0xf4f4f4, 0x7a3fb0, 0xe07a1e};
  int fan = 0;
  for (const CourseFeature& f : course.loop.features) {
    if (!is_jump(f) && f.kind != COURSE_BERM) continue;
    float d0 = is_jump(f) ? f.jump.lip - 20 : f.start, d1 = is_jump(f) ? f.jump.landing + 10 : f.end;
    for (float d = d0; d < d1; d += 7) {
      const CourseStation& s = course_station_at(course.loop, d);
      float side = s.curvature > 0 ? -1.0f : 1.0f, w = s.width / 2 + 15 + 5 * noise_unit(fan, 1, FAN_SEED);
      float x = s.x + s.dz * w * side, z = s.z - s.dx * w * side;
      if (clearance(index, x, z) < 10) continue;
      char text[64];
      snprintf(text, sizeof text, "#%06x#@objects/%s", shirts[noise_hash(fan, 2, FAN_SEED) % 7],
               fan % 3 ? "fan-stand.png" : "fan-cheer.png");
      out->billboards.push_back(billboard(x, z, 5.6f + 0.6f * noise_unit(fan, 3, FAN_SEED), 0.5f, text));
      fan++;
    }
  }
  // Banners along the funnel.
  const CoursePath& spur = course.spur;
  for (float d = 100; d < spur.stations.back().distance - 30; d += 45)
    for (float side : {-1.0f, 1.0f}) {
      const CourseStation& s = course_station_at(spur, d);
      float w = s.width / 2 + 4, x = s.x + s.dz * w * side, z = s.z - s.dx * w * side;
      if (clearance(index, x, z) > 4) out->billboards.push_back(billboard(x, z, 3, 4, "@objects/banner.png"));
    }
}

std::string gates_text(const Furnishing& f) {
  std::string t = "startinggate:\n";
  for (size_t i = 0; i < f.start_x.size(); i++)
    t += mkdata_format("[%f %f %f] %f\n", f.start_x[i], 0.0f, f.start_z[i], f.start_angle[i]);
  t += "checkpoints:\n";
  for (const FurnishCheckpoint& c : f.checkpoints)
    t += mkdata_format("%f [%f %f %f] [%f %f %f]\n", c.radius, c.x, c.y, c.z, c.dx, 0.0f, c.dz);
  for (const auto& [name, lap] : {std::pair{"firstlap:\n", &f.first_lap}, std::pair{"normallap:\n", &f.normal_lap}}) {
    t += name;
    for (int e : *lap) t += mkdata_format("%d ", e);
    t += "\n";
  }
  return t;
}

std::string flaggers_text(const Furnishing& f) {
  std::string t = mkdata_format("[%f 0 %f] [%f 0 %f] %f 0.5 1.5", f.start_flagger.x,
                                f.start_flagger.z, f.start_flagger_end.x, f.start_flagger_end.z,
                                FLAGGER_HEIGHT);
  for (int i = 1; i <= 5; i++) t += mkdata_format(" @flaggers/start-%d.png", i);
  t += mkdata_format("\n[%f 0 %f] %f 0.5", f.lap_flagger.x, f.lap_flagger.z, FLAGGER_HEIGHT);
  for (const char* lap : {"normal", "half", "last", "done"}) t += mkdata_format(" @flaggers/lap-%s.png", lap);
  t += "\n";
  for (const FurnishFlagger& g : f.gate_flaggers) {
    int c[4] = {-1, -1, -1, -1};
    for (size_t i = 0; i < g.checkpoints.size() && i < 4; i++) c[i] = g.checkpoints[i];
    t += mkdata_format("[%f 0 %f] %f 0.5 %d %d %d %d @flaggers/gate-idle.png @flaggers/gate-active.png\n",
                       g.x, g.z, FLAGGER_HEIGHT, c[0], c[1], c[2], c[3]);
  }
  return t;
}

std::string lighting_text(const float sun[3], const float colour[3], const float ambient[3]) {
  auto vec = [](const char* key, const float* v) {
    return mkdata_format("%s [%f %f %f]\n", key, v[0], v[1], v[2]);
  };
  std::string t = vec("sun_vector", sun) + vec("sun_color", colour) + vec("ambient", ambient) +
                  vec("global_ambient", FURNISH_GLOBAL_AMBIENT);
  // A string of elements from the sun through the screen centre.
  const struct {
    float a, b, r, g, bl, size;
    const char* texture;
  } elements[] = {{0, 1, 0.9f, 0.85f, 0.7f, 0.32f, "halo"},  {0, 0.55f, 0.35f, 0.45f, 0.6f, 0.05f, "disc"},
                  {0, 0.25f, 0.5f, 0.35f, 0.2f, 0.03f, "disc"}, {0, -0.2f, 0.25f, 0.5f, 0.3f, 0.09f, "ring"},
                  {0, -0.45f, 0.4f, 0.3f, 0.6f, 0.06f, "disc"}, {0, -0.8f, 0.5f, 0.35f, 0.25f, 0.18f, "ring"}};
  for (const auto& e : elements)
    t += mkdata_format("flare_element [%f %f] [%f %f %f] %f @flare/%s.ppm\n", e.a, e.b, e.r, e.g, e.bl,
                       e.size, e.texture);
  t += vec("flare_vector", sun);
  t += mkdata_format("fog [%f %f %f] %f\n", FURNISH_FOG_COLOR[0], FURNISH_FOG_COLOR[1],
                     FURNISH_FOG_COLOR[2], FURNISH_FOG_DENSITY);
  return t;
}

constexpr float MAP_WIDEN_PIXELS = 2.5f;

// The course from above, column by x and row by z over the whole field,
// on a clear ground: a light bed with a dark rim, the start in grey. The
// bed is drawn wider than it is, so that at the HUD's size (a few hundred
// pixels for the whole field) it reads as a line over sky and cloud.
std::string map_png(const Course& course, const CourseIndex& index) {
  const int n = FURNISH_MAP_SIZE;
  float pixel = course.field / n, grow = MAP_WIDEN_PIXELS * pixel;
  std::vector<uint8_t> rgba((size_t)n * n * 4, 0);
  for (int row = 0; row < n; row++)
    for (int column = 0; column < n; column++) {
      float x = (column + 0.5f) * pixel, z = (row + 0.5f) * pixel;
      CourseHit hit = course_locate(index, x, z);
      // The rim runs round both beds as one: none across the funnel's mouth.
      float edge = std::min(course_locate_on(index, course.loop, x, z).edge,
                            course_locate_on(index, course.spur, x, z).edge);
      if (!hit.path || edge > grow + pixel) continue;
      uint8_t* p = &rgba[((size_t)row * n + column) * 4];
      bool rim = edge > grow - pixel, spur = hit.path == &course.spur;
      uint8_t v = rim ? 25 : spur ? 170 : 240;
      p[0] = p[1] = p[2] = v;
      p[3] = rim ? 220 : 240;
    }
  return mkdata_png(n, n, MKDATA_PNG_RGBA, 8, rgba.data());
}

std::string objects_text(const std::vector<FurnishObject>& list, bool statues) {
  std::string t;
  for (const FurnishObject& o : list)
    t += statues ? mkdata_format("[%f %f %f] %f %s %s %s\n", o.x, o.y_offset, o.z, o.angle,
                                 o.model.c_str(), o.texture.c_str(), o.shape.c_str())
                 : mkdata_format("[%f %f %f] %f %f %s\n", o.x, o.y_offset, o.z, o.height,
                                 o.width_factor, o.texture.c_str());
  return t;
}

}  // namespace

void furnish_layout(const Course& course, Furnishing* out) {
  *out = Furnishing{};
  CourseIndex index;
  course_index_build(&index, &course, 200);
  lay_gates(course, out);
  lay_flaggers(course, out);
  lay_statues(course, index, out);
  lay_billboards(course, index, out);
}

void furnish_files(const Course& course, const Furnishing& f, const std::string& folder,
                   const float sun[3], const float sun_color[3], const float ambient[3],
                   TrackFiles* out) {
  CourseIndex index;
  course_index_build(&index, &course, 200);
  out->emplace_back(folder + "/timing_gates", gates_text(f));
  out->emplace_back(folder + "/flaggers", flaggers_text(f));
  out->emplace_back(folder + "/billboards", objects_text(f.billboards, false));
  out->emplace_back(folder + "/statues", objects_text(f.statues, true));
  out->emplace_back(folder + "/lighting", lighting_text(sun, sun_color, ambient));
  out->emplace_back(folder + "/map.png", map_png(course, index));
}
