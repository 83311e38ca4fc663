// The ground of the first track from its course: heights, cast shadows,
// shading by the game's own shading function, the tile map, and the files.
#include "tools/trackgen/trackgen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>

#include "tools/mkdata/kit/kit.h"
#include "tools/trackgen/furnish.h"
#include "tools/trackgen/noise.h"
#include "world/ground_shade.h"
#include "world/terrain.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr float BANK = 10.0f;    // the low bank along each edge of the bed
// Its height: low, so that a bike run wide rides back over it; a higher
// one's outer face held a slow bike beside the bed, its rear wheel spinning.
constexpr float RIDGE = 0.5f;
constexpr float BLEND = 40.0f;   // from the bed's edge to the land around
constexpr float MERGE = 10.0f;   // two beds nearer than this to a point blend
constexpr float FEATURE_FADE = 10.0f;  // feet beyond the bed's edge where features end
constexpr uint32_t VARIANT_SEED = 9001;

float smoothstep(float u) {
  u = u < 0 ? 0 : u > 1 ? 1 : u;
  return u * u * (3 - 2 * u);
}

// Rows through a lambda.
template <typename Work>
void rows(int count, Work work) {
  trackgen_rows(count, [](void* context, int row) { (*(Work*)context)(row); }, &work);
}

// The bed's values at a hit, between its station and the next.
void bed_at(const CourseHit& hit, float* bed, float* cross, float* width, float* lift) {
  const auto& st = hit.path->stations;
  int n = (int)st.size();
  const CourseStation& a = st[hit.station];
  float f = hit.along - a.distance;
  int other = hit.station + (f >= 0 ? 1 : -1);
  if (hit.path->closed) other = (other + n) % n;
  other = std::clamp(other, 0, n - 1);
  const CourseStation& b = st[other];
  float w = std::min(1.0f, fabsf(f));
  *bed = a.bed + (b.bed - a.bed) * w;
  *cross = a.cross + (b.cross - a.cross) * w;
  *width = a.width + (b.width - a.width) * w;
  // The spur carries no features.
  const std::vector<float>& l = hit.path->lift;
  *lift = l.empty() ? 0 : l[hit.station] + (l[other] - l[hit.station]) * w;
}

float height_at(const Course& course, const CourseIndex& index, float x, float z) {
  float land = course_ground(course, x, z);
  // Each path's level where the point would meet its bed, and how far out.
  float levels[2], lifts[2], edges[2], nearest = 1e30f;
  const CoursePath* paths[2] = {&course.loop, &course.spur};
  for (int p = 0; p < 2; p++) {
    CourseHit hit = course_locate_on(index, *paths[p], x, z);
    edges[p] = hit.edge;
    if (!hit.path) continue;
    float bed, cross, width;
    bed_at(hit, &bed, &cross, &width, &lifts[p]);
    levels[p] = bed + cross * std::clamp(hit.lateral, -width / 2, width / 2);
    nearest = std::min(nearest, hit.edge);
  }
  if (nearest >= 1e30f) return land;
  // Where the funnel meets the loop both beds are near: their levels are
  // blended by how much nearer each is, so that no seam runs where one
  // gives way to the other. The blend is done by BLEND - MERGE, within
  // the reach of both.
  float sum = 0, weight = 0, lift = 0;
  for (int p = 0; p < 2; p++) {
    float w = edges[p] < 1e30f ? std::max(0.0f, 1 - (edges[p] - nearest) / MERGE) : 0;
    sum += w * levels[p];
    lift += w * lifts[p];
    weight += w;
  }
  float level = sum / weight;
  if (nearest <= 0) return level;
  // Jumps and bumps end at the bed's edges: beside the track the land
  // carries on from the bed without them.
  level -= lift / weight * smoothstep(nearest / FEATURE_FADE);
  float ridge = nearest < BANK ? RIDGE * sinf(PI * nearest / BANK) : 0;
  return level + (land - level) * smoothstep(nearest / BLEND) + ridge;
}

// The material under a sample: grass off the course, sand in the whoops,
// hardpack on the start, loam elsewhere; the edges of the bed are loam.
int material_at(const CourseIndex& index, float x, float z) {
  CourseHit hit = course_locate(index, x, z);
  if (!hit.path || hit.edge > 1.0f) return MATERIAL_GRASS;
  if (hit.edge > -3.0f) return MATERIAL_LOAM;
  if (hit.path == &index.course->spur) return MATERIAL_HARDPACK;
  for (const CourseFeature& f : hit.path->features)
    if (f.kind == COURSE_WHOOPS && hit.along >= f.start - 20 && hit.along <= f.end + 20)
      return MATERIAL_SAND;
  return MATERIAL_LOAM;
}

// Two course materials other than loam never meet grass, nor each other,
// in one cell: such corners fall back to loam, which borders everything.
// Demoting only makes loam, so one pass settles every cell.
void settle_corners(std::vector<int>* material, int cells) {
  int corners = cells + 1;
  for (int cz = 0; cz < cells; cz++)
    for (int cx = 0; cx < cells; cx++) {
      int* c[4] = {&(*material)[cx + (size_t)corners * cz], &(*material)[cx + 1 + (size_t)corners * cz],
                   &(*material)[cx + (size_t)corners * (cz + 1)],
                   &(*material)[cx + 1 + (size_t)corners * (cz + 1)]};
      bool grass = false;
      int other = -1;
      bool mixed = false;
      for (int* m : c) {
        grass |= *m == MATERIAL_GRASS;
        if (*m != MATERIAL_GRASS && *m != MATERIAL_LOAM) {
          mixed |= other >= 0 && other != *m;
          other = *m;
        }
      }
      if (grass || mixed)
        for (int* m : c)
          if (*m != MATERIAL_GRASS) *m = MATERIAL_LOAM;
    }
}

// The tile of a cell from its four corner materials (8 lower x and lower
// z, 4 higher x, 2 higher z, 1 both higher), at most two of them.
int cell_tile(const int* corners, int cx, int cz) {
  int a = corners[0], b = -1;
  for (int k = 1; k < 4; k++)
    if (corners[k] != a) b = corners[k];
  if (b < 0) {
    int variants = trackgen_variants(a) + 1;
    int pick = (int)(noise_hash(cx, cz, VARIANT_SEED + (uint32_t)a) % 5u);
    return trackgen_plain_tile(a, pick < variants ? pick : 0);
  }
  static const int BITS[4] = {8, 4, 2, 1};
  int mask = 0;
  for (int k = 0; k < 4; k++)
    if (corners[k] == b) mask |= BITS[k];
  int tile = trackgen_transition_tile(a, b, mask);
  return tile >= 0 ? tile : trackgen_plain_tile(a, 0);
}

// Heights as "terrain.hf" and the loader give them back.
void quantise(TrackGround* g) {
  std::vector<uint16_t>* samples = &g->samples16;
  float low = *std::min_element(g->heights.begin(), g->heights.end());
  float high = *std::max_element(g->heights.begin(), g->heights.end());
  // The header carries the range as "%f"; read it back as the loader will.
  g->min_height = strtof(mkdata_format("%f", low).c_str(), nullptr);
  g->max_height = strtof(mkdata_format("%f", high).c_str(), nullptr);
  float range = g->max_height - g->min_height;
  samples->resize(g->heights.size());
  for (size_t k = 0; k < g->heights.size(); k++) {
    float v = range > 0 ? (g->heights[k] - g->min_height) / range * 65535 + 0.5f : 0;
    uint16_t q = (uint16_t)std::clamp(v, 0.0f, 65535.0f);
    (*samples)[k] = q;
    g->heights[k] = g->min_height + range * (float)q * (1.0f / 65535.0f);
  }
}

// A Terrain record over the ground's arrays, for the game's own queries.
std::unique_ptr<Terrain> view(TrackGround* g) {
  std::unique_ptr<Terrain> t(new Terrain{});
  t->heights = g->heights.data();
  t->samples = g->samples;
  t->spacing = g->spacing;
  t->size_log2 = g->size_log2;
  t->world_size = (float)(2 << g->size_log2) * g->spacing;
  t->min_height = g->min_height;
  t->max_height = g->max_height;
  return t;
}

// Marches from each sample toward the sun until the ray clears the highest
// ground: 255 where the ground blocks it, softened over one sample.
void cast_shadows(TrackGround* g, const float* sun) {
  std::unique_ptr<Terrain> t = view(g);
  int U = g->samples;
  float horizontal = hypotf(sun[0], sun[2]);
  float dx = sun[0] / horizontal, dz = sun[2] / horizontal, rise = sun[1] / horizontal;
  float step = g->spacing, world = t->world_size;
  std::vector<uint8_t> hard((size_t)U * U, 0);
  rows(U, [&](int j) {
    for (int i = 0; i < U; i++) {
      float x = i * step, z = j * step, y = g->heights[i + (size_t)U * j] + 0.05f;
      for (;;) {
        x += dx * step;
        z += dz * step;
        y += rise * step;
        if (y > g->max_height || x < 0 || z < 0 || x > world || z > world) break;
        if (terrain_height(t.get(), x, z) > y) {
          hard[i + (size_t)U * j] = 255;
          break;
        }
      }
    }
  });
  g->shadows.assign((size_t)U * U, 0);
  for (int j = 0; j < U; j++)
    for (int i = 0; i < U; i++) {
      int sum = 0, count = 0;
      for (int b = std::max(0, j - 1); b <= std::min(U - 1, j + 1); b++)
        for (int a = std::max(0, i - 1); a <= std::min(U - 1, i + 1); a++) sum += hard[a + (size_t)U * b], count++;
      g->shadows[i + (size_t)U * j] = (uint8_t)(sum / count);
    }
}

void shade(TrackGround* g, const float* sun) {
  std::unique_ptr<Terrain> t = view(g);
  t->shadows = g->shadows.data();
  int U = g->samples;
  g->shading.resize((size_t)U * U * 3);
  rows(U, [&](int j) {
    for (int i = 0; i < U; i++)
      ground_shade_sample(t.get(), i, j, sun, TRACKGEN_SUN_COLOR, TRACKGEN_AMBIENT,
                          &g->shading[((size_t)j * U + i) * 3]);
  });
}

void tile_map(TrackGround* g, const CourseIndex& index) {
  int cells = 1 << g->size_log2, corners = cells + 1;
  float cell = 2 * g->spacing;
  std::vector<int> material((size_t)corners * corners);
  rows(corners, [&](int j) {
    for (int i = 0; i < corners; i++) material[i + (size_t)corners * j] = material_at(index, i * cell, j * cell);
  });
  settle_corners(&material, cells);
  g->tile_map.resize((size_t)cells * cells);
  for (int cz = 0; cz < cells; cz++)
    for (int cx = 0; cx < cells; cx++) {
      int c[4] = {material[cx + (size_t)corners * cz], material[cx + 1 + (size_t)corners * cz],
                  material[cx + (size_t)corners * (cz + 1)], material[cx + 1 + (size_t)corners * (cz + 1)]};
      g->tile_map[cx + (size_t)cells * cz] = (uint8_t)cell_tile(c, cx, cz);
    }
}

}  // namespace

void trackgen_rows(int count, void (*work)(void* context, int row), void* context) {
  int threads = (int)std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (int k = 0; k < threads; k++)
    pool.emplace_back([=] {
      for (int row = k; row < count; row += threads) work(context, row);
    });
  for (std::thread& thread : pool) thread.join();
}

void trackgen_ground(const TrackOptions& options, TrackGround* g) {
  g->size_log2 = options.size_log2;
  g->samples = (2 << options.size_log2) + 1;
  g->spacing = options.spacing;
  float field = (float)(2 << options.size_log2) * options.spacing;
  course_build(&g->course, field);
  CourseIndex index;
  course_index_build(&index, &g->course, BLEND + BANK);
  int U = g->samples;
  g->heights.resize((size_t)U * U);
  rows(U, [&](int j) {
    for (int i = 0; i < U; i++)
      g->heights[i + (size_t)U * j] = height_at(g->course, index, i * g->spacing, j * g->spacing);
  });
  quantise(g);
  float sun[3] = {TRACKGEN_SUN[0], TRACKGEN_SUN[1], TRACKGEN_SUN[2]};
  float length = sqrtf(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
  for (float& c : sun) c /= length;
  if (options.shadows) {
    cast_shadows(g, sun);
  } else {
    g->shadows.assign((size_t)U * U, 0);
  }
  shade(g, sun);
  tile_map(g, index);
}

namespace {

struct MaterialRide {
  const char* friction;  // "friction" lines
  const char* roll;      // "roll_resist" lines
  const char* roost;     // "roost" line
  float list[3];         // "texturelist": coefficient, a, b
};

// How each material rides: grip over slip speed, rolling drag by
// compression and speed, and what the wheels throw up. Roost leaves the
// tyre within a narrow cone behind the contact (the built-in angles let a
// slowly spinning wheel throw straight up, in plumes far above the
// riders) at a part of the tyre's speed, and clods keep their size.
const MaterialRide RIDES[MATERIALS] = {
    {"friction 1.1 1\nfriction 1.35 8\nfriction 1.05 30\n",
     "roll_resist 2 6 1\nroll_resist 3 9 40\n",
     "roost count=12 size=0.3 grow=1.5 slow_angle=0.5 fast_angle=0.15 vscale=0.6 r=84 g=60 b=40 "
     "fade_a=-256 texture=\"@roost.png\"\n",
     {1.2f, 2, 6}},
    {"friction 1.2 1\nfriction 1.1 10\nfriction 0.8 30\n",
     "roll_resist 1 3 1\nroll_resist 1.5 4 40\n",
     "roost count=6 size=0.2 slow_angle=0.5 fast_angle=0.15 vscale=0.6 r=176 g=150 b=114 a=200 "
     "fade_a=-384 grow=3\n",
     {1.1f, 1, 3}},
    {"friction 0.8 1\nfriction 1.0 10\nfriction 0.9 30\n",
     "roll_resist 8 25 1\nroll_resist 12 35 40\n",
     "roost count=20 size=0.2 dig=1.5 grow=0.5 slow_angle=0.5 fast_angle=0.15 vscale=0.6 r=214 "
     "g=192 b=142 fade_a=-256 randomize=15\n",
     {0.9f, 10, 30}},
    {"friction 0.55 1\nfriction 0.45 10\nfriction 0.35 30\n",
     "roll_resist 3 8 1\nroll_resist 4 10 40\n",
     "roost splash=1 count=8 size=0.35 r=90 g=110 b=70 a=180 fade_a=-300 vscale=0.6\n",
     {0.5f, 3, 8}},
};

// The material a tile rides like: a transition rides like the material
// on most of its corners.
int tile_material(int tile) {
  for (int m = 0; m < MATERIALS; m++)
    for (int v = 0; v <= trackgen_variants(m); v++)
      if (trackgen_plain_tile(m, v) == tile) return m;
  static const int PAIRS[][2] = {{MATERIAL_LOAM, MATERIAL_GRASS},
                                 {MATERIAL_SAND, MATERIAL_LOAM},
                                 {MATERIAL_HARDPACK, MATERIAL_LOAM}};
  for (const auto& pair : PAIRS)
    for (int mask = 1; mask < 15; mask++)
      if (trackgen_transition_tile(pair[0], pair[1], mask) == tile)
        return __builtin_popcount(mask) > 2 ? pair[1] : pair[0];
  return MATERIAL_LOAM;
}

}  // namespace

float trackgen_tile_grip(int tile) {
  // "friction <coefficient> <slip speed>": the first line's coefficient.
  return strtof(RIDES[tile_material(tile)].friction + sizeof "friction", nullptr);
}

namespace {

std::string tileinfo_text() {
  std::string text;
  for (int tile = 0; tile < trackgen_tile_count(); tile++) {
    const MaterialRide& ride = RIDES[tile_material(tile)];
    text += "texture @" + trackgen_tile_name(tile) + "\n" + ride.friction + ride.roll + ride.roost +
            "addtile\n";
  }
  return text;
}

std::string texturelist_text() {
  std::string text;
  for (int tile = 0; tile < trackgen_tile_count(); tile++) {
    const float* n = RIDES[tile_material(tile)].list;
    text += mkdata_format("%g %g %g %s\n", n[0], n[1], n[2], trackgen_tile_name(tile).c_str());
  }
  return text;
}

std::string decal_line(float x, float z, float angle, float size, float aspect, const char* name) {
  return mkdata_format("[%f %f] %f %f %f %s\n", x, z, angle, size, aspect, name);
}

// Start-line paint across the pad; ruts and damp patches on the inside of
// the berms.
std::string decals_text(const Course& course) {
  const CourseStart& s = course.start;
  float cx = (s.gate_x[0] + s.gate_x[COURSE_GATES - 1]) / 2;
  float cz = (s.gate_z[0] + s.gate_z[COURSE_GATES - 1]) / 2;
  float across = COURSE_GATES * COURSE_GATE_GAP + 6;
  std::string text = decal_line(cx, cz, atan2f(s.dx, s.dz), 2, across / 2, "@decals/start-line.png");
  int turn = 0;
  for (const CourseFeature& f : course.loop.features) {
    if (f.kind != COURSE_BERM) continue;
    for (float d = f.start + 10; d < f.end - 10; d += 26) {
      const CourseStation& st = course_station_at(course.loop, d);
      float inside = st.curvature > 0 ? 1.0f : -1.0f;  // toward the left in a left turn
      float off = inside * (3 + 5 * noise_unit((int)d, turn, 77));
      float x = st.x + st.dz * off, z = st.z - st.dx * off;
      text += decal_line(x, z, atan2f(st.dx, st.dz), 24, 0.25f, "@decals/rut.png");
    }
    if (turn % 2 == 0) {
      const CourseStation& st = course_station_at(course.loop, (f.start + f.end) / 2);
      float inside = st.curvature > 0 ? 6.0f : -6.0f;
      text += decal_line(st.x + st.dz * inside, st.z - st.dx * inside,
                         noise_unit(turn, 1, 79) * 6.2831853f, 22, 1.4f, "@decals/damp.png");
    }
    turn++;
  }
  return text;
}

}  // namespace

void trackgen_track_files(const TrackOptions& options, const TrackGround& g, TrackFiles* out) {
  std::string folder = std::string(options.folder) + "/";
  // The large members are packed at the end, side by side.
  std::vector<size_t> pack;
  auto add = [&](const char* name, const std::string& bytes, bool packable) {
    if (packable && options.gzip) pack.push_back(out->size());
    out->emplace_back(folder + name + (packable && options.gzip ? ".gz" : ""), bytes);
  };
  int U = g.samples;
  std::string header = mkdata_format("%d %f %f %f\n", g.size_log2, g.spacing, g.min_height, g.max_height);
  if (options.inline_samples) {
    std::string raw = ":";
    for (uint16_t v : g.samples16) raw += {(char)(v & 255), (char)(v >> 8)};
    add("terrain.hf", header + raw, true);
  } else {
    add("terrain.hf", header, false);
    std::vector<uint8_t> big((size_t)U * U * 2);
    for (size_t k = 0; k < g.samples16.size(); k++) {
      big[2 * k] = (uint8_t)(g.samples16[k] >> 8);
      big[2 * k + 1] = (uint8_t)g.samples16[k];
    }
    // Packed with the others below.
    pack.push_back(out->size());
    out->emplace_back(folder + "terrain.png", std::string(big.begin(), big.end()));
  }
  std::string ppm = mkdata_format("P6\n%d %d\n255\n", U, U);
  if (options.shading_x2) {
    add("shadingx2.ppm", ppm + std::string(g.shading.begin(), g.shading.end()), true);
  } else {
    std::string full;
    for (uint8_t b : g.shading) full += (char)(b > 127 ? 255 : b * 2);
    add("shading.ppm", ppm + full, true);
  }
  if (options.shadows) {
    std::string grey = mkdata_format("P5\n%d %d\n255\n", U, U);
    for (uint8_t b : g.shadows) grey += (char)(255 - b);
    add("shadows.pgm", grey, true);
  }
  if (options.tileinfo) {
    add("tileinfo", tileinfo_text(), false);
  } else {
    add("texturelist", texturelist_text(), false);
  }
  add("tilemap", std::string(g.tile_map.begin(), g.tile_map.end()), true);
  if (options.decals) add("decals", decals_text(g.course), false);
  add("desc", std::string(TRACKGEN_NAME) + "\n", false);
  rows((int)pack.size(), [&](int k) {
    std::pair<std::string, std::string>& file = (*out)[pack[k]];
    if (file.first.size() > 3 && file.first.compare(file.first.size() - 3, 3, ".gz") == 0) {
      file.second = mkdata_gzip(file.second);
    } else {
      file.second = mkdata_png(U, U, MKDATA_PNG_GREY, 16, (const uint8_t*)file.second.data());
    }
  });
  Furnishing furnishing;
  furnish_layout(g.course, &furnishing);
  furnish_files(g.course, furnishing, options.folder, TRACKGEN_SUN, TRACKGEN_SUN_COLOR,
                TRACKGEN_AMBIENT, out);
}
