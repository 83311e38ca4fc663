#include "tools/trackgen/seed_lines.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/util/constants.h"
#include "tools/mkdata/kit/kit.h"
#include "tools/trackgen/trackgen.h"
#include "world/gates.h"

namespace {

constexpr float SAMPLE_SECONDS = 32 * TICK_SECONDS;  // a rider's path sample
constexpr float ACCELERATION = 12;                   // ft/s^2 a bike can reach
constexpr float BRAKING = 16;
// Into whoops and rollers a rider slows more gently: braking hard down to
// their walking pace, a robot overshoots it and reaches the first bump
// too slow to steer.
constexpr float BUMP_BRAKING = 8;
constexpr float MAX_LEAN = 3 * 3.14159265f / 8;
constexpr float GRIP_USE = 0.75f;    // of the tile's grip that a turn leans on
constexpr float MIN_SPEED = 1;       // ft/s, so that time runs on from a standstill
constexpr int CURVE_WINDOW = 4;      // stations either side for a lane's curvature
constexpr int CREST_REACH = 5;       // stations either side for the ground's curvature under a lane
// A grid line keeps its share of the width down the funnel, so that riders
// from the gates do not converge on one line and pile up, and blends into
// its lane over this stretch of the way to the first switch point.
constexpr float GRID_SPREAD_END = 0.5f, GRID_BLEND_END = 0.8f;
constexpr float GRID_EDGE = 3;       // feet the spread keeps off the bed's edge
// Rhythm rollers are long enough for the whole bike to follow each one:
// at their crest speed the fork, pressed into the trough, throws the front
// wheel off the next crest. They are ridden a little slower.
constexpr float ROLLER_SHARE = 0.85f;

// A place on a lap's route: the course's stations in riding order.
struct RouteStation {
  const CourseStation* station;
  const CoursePath* path;
};

// One lane over a route: its points per station and what riding it gives.
struct Lane {
  std::vector<float> x, z, speed, lean, time;
  std::vector<char> air;
};

// A lap's route, its switch-point crossings (route stations) and its lanes.
struct Lap {
  std::vector<RouteStation> route;
  std::vector<int> checkpoints;  // sequence entries, in order
  std::vector<int> at;           // the route station nearest each entry
};

float dist(float ax, float az, float bx, float bz) { return std::hypot(ax - bx, az - bz); }

// The first route station at or after from nearest the checkpoint: where
// the route enters its radius, then down to the closest approach.
int locate(const std::vector<RouteStation>& route, int from, const FurnishCheckpoint& c) {
  int n = (int)route.size(), i = from;
  while (i < n && dist(route[i].station->x, route[i].station->z, c.x, c.z) > c.radius) i++;
  if (i == n) return -1;
  while (i + 1 < n && dist(route[i + 1].station->x, route[i + 1].station->z, c.x, c.z) <
                          dist(route[i].station->x, route[i].station->z, c.x, c.z))
    i++;
  return i;
}

int locate_all(Lap* lap, const Furnishing& gates, const std::vector<int>& entries, int from) {
  for (int e : entries) {
    int index = e % GATE_NO_SWITCH_POINT;
    if (index < 0 || index >= (int)gates.checkpoints.size()) return 0;
    from = locate(lap->route, from, gates.checkpoints[index]);
    if (from < 0) return 0;
    lap->checkpoints.push_back(e);
    lap->at.push_back(from);
  }
  return 1;
}

void append(std::vector<RouteStation>* route, const CoursePath& path) {
  for (const CourseStation& s : path.stations) route->push_back({&s, &path});
}

// Signed curvature (positive turning left) of the polyline at i.
float curvature(const Lane& l, int i) {
  int n = (int)l.x.size(), a = std::max(0, i - CURVE_WINDOW), c = std::min(n - 1, i + CURVE_WINDOW);
  if (c - a < 2) return 0;
  float ux = l.x[i] - l.x[a], uz = l.z[i] - l.z[a], vx = l.x[c] - l.x[i], vz = l.z[c] - l.z[i];
  float cross = ux * vz - uz * vx;  // negative turning left: left of (dx, dz) is (dz, -dx)
  float d = std::hypot(ux, uz) * std::hypot(vx, vz) * dist(l.x[a], l.z[a], l.x[c], l.z[c]);
  return d > 0 ? -2 * cross / d : 0;
}

int is_jump(const CourseFeature& f) {
  return f.kind == COURSE_TABLETOP || f.kind == COURSE_DOUBLE || f.kind == COURSE_STEP_UP;
}

// Over a crest of the ground under the lane (a hill's top, a side lane
// where a berm's bank runs out) the wheels stay down while v^2 times the
// crest's curvature stays under gravity; the curvature is taken over a
// wheelbase either side.
float crest_speed(const Lane& l, int i, const SeedGround& ground) {
  int n = (int)l.x.size(), a = i - CREST_REACH, c = i + CREST_REACH;
  if (a < 0 || c >= n) return 1e9f;
  float ha = ground.height(ground.context, l.x[a], l.z[a]);
  float hb = ground.height(ground.context, l.x[i], l.z[i]);
  float hc = ground.height(ground.context, l.x[c], l.z[c]);
  float da = dist(l.x[a], l.z[a], l.x[i], l.z[i]), dc = dist(l.x[i], l.z[i], l.x[c], l.z[c]);
  if (da <= 0 || dc <= 0) return 1e9f;
  // The second derivative of height along the lane; below 0 over a crest.
  float bend = 2 * ((hc - hb) / dc - (hb - ha) / da) / (da + dc);
  return bend < 0 ? std::sqrt(32 / -bend) : 1e9f;
}

// The lane's speeds: the design speed for the skill, the turn's lean limit
// on a share of the tile's grip (a robot steering back onto its line needs
// the rest), the bumps' speed over rhythm and over whoops too slow to
// skim, and the crests' speed elsewhere, then what accelerating and braking allow; jumps keep their
// take-off speed where it is needed, and that speed over the flight.
void lay_speeds(Lane* l, const std::vector<RouteStation>& route, const SeedGround& ground, int skill,
                float start_speed) {
  int n = (int)route.size();
  std::vector<char> pinned(n), bumpy(n);
  l->speed.resize(n);
  l->lean.resize(n);
  l->air.assign(n, 0);
  std::vector<float> kappa(n);
  for (int i = 0; i < n; i++) {
    kappa[i] = curvature(*l, i);
    float mu = ground.grip(ground.context, l->x[i], l->z[i]);
    float limit = std::tan(std::min(std::atan(std::max(mu, 0.0f) * GRIP_USE), MAX_LEAN));
    float v = route[i].station->speed * SEED_SKILL_SPEED[skill];
    float k = std::fabs(kappa[i]);
    if (k > 1e-6f) v = std::min(v, std::sqrt(32 * limit / k));
    float d = route[i].station->distance;
    bool over_jump = false, skimmed = false;
    for (const CourseFeature& f : route[i].path->features) {
      if ((f.kind == COURSE_WHOOPS || f.kind == COURSE_RHYTHM) && d >= f.start && d <= f.end) {
        skimmed = f.kind == COURSE_WHOOPS && v >= seed_skim_speed(f);
        if (skimmed) continue;
        v = std::min(v, seed_bump_speed(f) * (f.kind == COURSE_RHYTHM ? ROLLER_SHARE : 1));
        bumpy[i] = 1;
      }
      over_jump = over_jump || (is_jump(f) && d >= f.start && d <= f.end);
    }
    if (!over_jump && !skimmed) v = std::min(v, crest_speed(*l, i, ground));
    l->speed[i] = std::max(v, MIN_SPEED);
  }
  // Jumps: the take-off speed at the lip (a double's always, another's where
  // the lane would fall short of its landing), held over the flight.
  for (int i = 0; i < n;) {
    const CourseFeature* jump = nullptr;
    for (const CourseFeature& f : route[i].path->features) {
      float d = route[i].station->distance;
      if (is_jump(f) && d >= f.jump.lip && d < f.jump.landing) jump = &f;
    }
    if (!jump) {
      i++;
      continue;
    }
    const CoursePath* path = route[i].path;
    float take_off = jump->kind == COURSE_DOUBLE ? jump->jump.speed
                                                 : std::max(l->speed[i], jump->jump.speed);
    for (; i < n && route[i].path == path && route[i].station->distance >= jump->jump.lip &&
           route[i].station->distance < jump->jump.landing;
         i++) {
      l->speed[i] = take_off;
      pinned[i] = 1;
      l->air[i] = route[i].station->distance > jump->jump.lip;
    }
  }
  l->speed[0] = pinned[0] ? l->speed[0] : std::min(l->speed[0], std::max(start_speed, MIN_SPEED));
  for (int i = 1; i < n; i++) {
    float ds = dist(l->x[i], l->z[i], l->x[i - 1], l->z[i - 1]);
    if (!pinned[i]) l->speed[i] = std::min(l->speed[i], std::sqrt(l->speed[i - 1] * l->speed[i - 1] + 2 * ACCELERATION * ds));
  }
  // The bumps' speeds reached at the gentler rate, then every limit at the
  // usual one.
  std::vector<float> bump_cap(n, 1e9f);
  for (int i = n - 1; i >= 0; i--) {
    if (bumpy[i]) bump_cap[i] = l->speed[i];
    if (i + 1 < n) {
      float ds = dist(l->x[i], l->z[i], l->x[i + 1], l->z[i + 1]);
      bump_cap[i] = std::min(bump_cap[i], std::sqrt(bump_cap[i + 1] * bump_cap[i + 1] + 2 * BUMP_BRAKING * ds));
    }
    if (!pinned[i]) l->speed[i] = std::min(l->speed[i], bump_cap[i]);
  }
  for (int i = n - 2; i >= 0; i--) {
    float ds = dist(l->x[i], l->z[i], l->x[i + 1], l->z[i + 1]);
    if (!pinned[i]) l->speed[i] = std::min(l->speed[i], std::sqrt(l->speed[i + 1] * l->speed[i + 1] + 2 * BRAKING * ds));
  }
  l->time.assign(n, 0);
  for (int i = 0; i < n; i++) {
    float v = std::max(l->speed[i], MIN_SPEED);
    l->speed[i] = v;
    l->lean[i] = std::atan(v * v * kappa[i] / 32);
    if (i) {
      float ds = dist(l->x[i], l->z[i], l->x[i - 1], l->z[i - 1]);
      l->time[i] = l->time[i - 1] + 2 * ds / (v + l->speed[i - 1]);
    }
  }
}

// A lane at offset(i) feet to the left of the route's centreline.
template <class Offset>
Lane lay_lane(const std::vector<RouteStation>& route, Offset offset) {
  Lane l;
  for (int i = 0; i < (int)route.size(); i++) {
    const CourseStation& s = *route[i].station;
    float o = offset(i);
    l.x.push_back(s.x + o * s.dz);
    l.z.push_back(s.z - o * s.dx);
  }
  return l;
}

// Around a switch point a robot joins the next segment's line where the
// circle through its line's last three points leads: the lane runs on one
// circle over the last samples before the switch point and the first ones
// after it, and blends back into its own curve beyond them.
// The arc reaches as far as the samples it holds at the speed there (three
// before, 0.75 s, two after, 0.5 s), and a little more.
constexpr float ARC_BEFORE = 0.85f, ARC_AFTER = 0.6f;  // seconds
constexpr int ARC_MARGIN = 4, ARC_BLEND = 24;          // stations

void arc_at(Lane* l, const std::vector<RouteStation>& route, int c, float speed_scale) {
  int n = (int)l->x.size();
  if (c < 0 || c >= n) return;
  float v = route[c].station->speed * speed_scale;
  int a = c - (int)(ARC_BEFORE * v) - ARC_MARGIN, b = c + (int)(ARC_AFTER * v) + ARC_MARGIN;
  if (a - ARC_BLEND < 0 || b + ARC_BLEND >= n) return;
  double x1 = l->x[a], z1 = l->z[a], x2 = l->x[c], z2 = l->z[c], x3 = l->x[b], z3 = l->z[b];
  double det = 2 * ((x2 - x1) * (z3 - z2) - (z2 - z1) * (x3 - x2));
  double cx = 0, cz = 0, r = 0;
  bool straight = std::fabs(det) < 1e-9 * std::hypot(x3 - x1, z3 - z1) * std::hypot(x3 - x1, z3 - z1);
  if (!straight) {
    double s1 = x2 * x2 - x1 * x1 + z2 * z2 - z1 * z1, s2 = x3 * x3 - x2 * x2 + z3 * z3 - z2 * z2;
    cx = (s1 * (z3 - z2) - s2 * (z2 - z1)) / det;
    cz = (s2 * (x2 - x1) - s1 * (x3 - x2)) / det;
    r = std::hypot(x1 - cx, z1 - cz);
  }
  for (int i = a - ARC_BLEND; i <= b + ARC_BLEND; i++) {
    double px = l->x[i], pz = l->z[i], qx, qz;
    if (straight) {  // onto the chord's line
      double dx = x3 - x1, dz = z3 - z1, t = ((px - x1) * dx + (pz - z1) * dz) / (dx * dx + dz * dz);
      qx = x1 + t * dx;
      qz = z1 + t * dz;
    } else {
      double d = std::hypot(px - cx, pz - cz);
      qx = cx + (px - cx) * r / d;
      qz = cz + (pz - cz) * r / d;
    }
    double w = i < a ? (double)(i - (a - ARC_BLEND)) / ARC_BLEND
             : i > b ? (double)(b + ARC_BLEND - i) / ARC_BLEND : 1;
    w = w * w * (3 - 2 * w);
    float x = (float)(px + (qx - px) * w), z = (float)(pz + (qz - pz) * w);
    // Never off the bed, should the lane's curve leave the arc far behind.
    const CourseStation& s = *route[i].station;
    float lateral = (x - s.x) * s.dz - (z - s.z) * s.dx, limit = s.width / 2 - 1;
    if (std::fabs(lateral) > limit) {
      float cut = std::copysign(std::fabs(lateral) - limit, lateral);
      x -= cut * s.dz;
      z += cut * s.dx;
    }
    l->x[i] = x;
    l->z[i] = z;
  }
}

// Arcs at the lap's switch points (route stations shifted by from).
void arcs_at_switches(Lane* l, const std::vector<RouteStation>& route, const Lap& lap, int from,
                      float speed_scale) {
  for (size_t k = 0; k < lap.checkpoints.size(); k++)
    if (lap.checkpoints[k] < GATE_NO_SWITCH_POINT) arc_at(l, route, lap.at[k] - from, speed_scale);
}

// The route station where the lane's front wheel first takes the gate.
int crossing(const Lane& l, int near, const FurnishCheckpoint& c, const SeedGround& ground) {
  int n = (int)l.x.size();
  for (int i = std::max(1, near - 64); i < n - 1; i++) {
    float dx = l.x[i + 1] - l.x[i - 1], dz = l.z[i + 1] - l.z[i - 1], len = std::hypot(dx, dz);
    if (len <= 0) continue;
    float fx = l.x[i] + dx / len * ground.front_reach - c.x;
    float fz = l.z[i] + dz / len * ground.front_reach - c.z;
    if (fx * fx + fz * fz <= c.radius * c.radius && fx * c.dx + fz * c.dz >= 0) return i;
  }
  return near;
}

// A lane's line over route stations a..b (crossing there): the path
// samples at every multiple of the sample time strictly between them.
struct SeedLine {
  std::vector<LinePoint> points;
  float first, total;  // seconds
};

void sample(const Lane& l, int a, int b, float t_offset, const SeedGround& ground, int include_start,
            std::vector<LinePoint>* out) {
  float t0 = l.time[a] + t_offset, t1 = l.time[b] + t_offset;
  float t = include_start ? t0 : (std::floor(t0 / SAMPLE_SECONDS) + 1) * SAMPLE_SECONDS;
  int i = a;
  for (; t < t1; t += SAMPLE_SECONDS) {
    while (i + 1 < b && l.time[i + 1] + t_offset <= t) i++;
    float span = l.time[i + 1] - l.time[i];
    float u = span > 0 ? std::clamp((t - t_offset - l.time[i]) / span, 0.0f, 1.0f) : 0;
    LinePoint p;
    p.x = l.x[i] + (l.x[i + 1] - l.x[i]) * u;
    p.z = l.z[i] + (l.z[i + 1] - l.z[i]) * u;
    p.y = ground.height(ground.context, p.x, p.z) + ground.rest_height;
    float v = l.speed[i] + (l.speed[i + 1] - l.speed[i]) * u;
    p.speed = l.air[u < 0.5f ? i : i + 1] ? -v : v;
    p.lean = l.lean[i] + (l.lean[i + 1] - l.lean[i]) * u;
    out->push_back(p);
  }
}

std::string record_text(const SeedLine& line) {
  int first = (int)std::lround(line.first / TICK_SECONDS), total = (int)std::lround(line.total / TICK_SECONDS);
  std::string text = mkdata_format("%d %d %d %d %d %d %d %d %d\n", (int)line.points.size(), first, total,
                                   0, LINE_TIME_NONE, LINE_TIME_NONE, 0, 0, 0);
  for (const LinePoint& p : line.points)
    text += mkdata_format("[%f %f %f] %f %f\n", p.x, p.y, p.z, p.speed, p.lean);
  return text;
}

// Switch-point crossings of a lap's entries, as route stations of a lane.
std::vector<int> switch_crossings(const Lap& lap, const Lane& l, const Furnishing& gates,
                                  const SeedGround& ground) {
  std::vector<int> out;
  for (size_t k = 0; k < lap.checkpoints.size(); k++) {
    int e = lap.checkpoints[k];
    if (e >= GATE_NO_SWITCH_POINT) continue;
    out.push_back(crossing(l, lap.at[k], gates.checkpoints[e], ground));
  }
  return out;
}

}  // namespace

namespace {

float ground_height(const void* context, float x, float z) {
  const TrackGround& g = *(const TrackGround*)context;
  int U = g.samples;
  float fx = std::clamp(x / g.spacing, 0.0f, (float)(U - 1)), fz = std::clamp(z / g.spacing, 0.0f, (float)(U - 1));
  int i = std::min((int)fx, U - 2), j = std::min((int)fz, U - 2);
  float u = fx - i, v = fz - j;
  const float* h = &g.heights[(size_t)j * U + i];
  return (h[0] * (1 - u) + h[1] * u) * (1 - v) + (h[U] * (1 - u) + h[U + 1] * u) * v;
}

float ground_grip(const void* context, float x, float z) {
  const TrackGround& g = *(const TrackGround*)context;
  int cells = 1 << g.size_log2;
  int cx = std::clamp((int)(x / (2 * g.spacing)), 0, cells - 1);
  int cz = std::clamp((int)(z / (2 * g.spacing)), 0, cells - 1);
  return trackgen_tile_grip(g.tile_map[cx + (size_t)cells * cz]);
}

}  // namespace

SeedGround seed_ground_of(const TrackGround& ground, float rest_height, float front_reach) {
  return {ground_height, ground_grip, &ground, rest_height, front_reach};
}

std::string seed_lines_text(const Course& course, const Furnishing& gates, const SeedGround& ground,
                            int skill) {
  skill = std::clamp(skill, 0, 2);
  // The first lap rides the spur and the loop from the join; the normal
  // lap, the loop three times over, of which the middle lap from the finish
  // is used, so that its speeds know the laps before and after it.
  Lap first, normal;
  append(&first.route, course.spur);
  append(&first.route, course.loop);
  for (int k = 0; k < 3; k++) append(&normal.route, course.loop);
  const int loop_n = (int)course.loop.stations.size();
  if (gates.first_lap.empty() || gates.normal_lap.empty() ||
      !locate_all(&first, gates, gates.first_lap, 0))
    return "";
  std::vector<int> normal_entries = {gates.normal_lap.back()};
  normal_entries.insert(normal_entries.end(), gates.normal_lap.begin(), gates.normal_lap.end());
  if (!locate_all(&normal, gates, normal_entries, loop_n)) return "";
  normal.checkpoints.erase(normal.checkpoints.begin());
  const int finish_at = normal.at.front();
  normal.at.erase(normal.at.begin());
  int first_switches = 0, lap_switches = 0;
  for (int e : gates.first_lap) first_switches += e < GATE_NO_SWITCH_POINT;
  for (int e : gates.normal_lap) lap_switches += e < GATE_NO_SWITCH_POINT;
  if (!first_switches || !lap_switches) return "";

  // Three lanes over each route: the centreline and a quarter width out.
  std::vector<Lane> first_lanes, normal_lanes;
  for (int side = -1; side <= 1; side++) {
    auto quarter = [&](const std::vector<RouteStation>& r) {
      return [&r, side](int i) { return side * r[i].station->width / 4; };
    };
    first_lanes.push_back(lay_lane(first.route, quarter(first.route)));
    normal_lanes.push_back(lay_lane(normal.route, quarter(normal.route)));
  }
  const float scale = SEED_SKILL_SPEED[skill];
  for (Lane& l : first_lanes) arcs_at_switches(&l, first.route, first, 0, scale);
  for (Lane& l : normal_lanes) {
    arcs_at_switches(&l, normal.route, normal, 0, scale);
    arc_at(&l, normal.route, finish_at, scale);
  }
  for (Lane& l : first_lanes) lay_speeds(&l, first.route, ground, skill, 0);
  for (Lane& l : normal_lanes) lay_speeds(&l, normal.route, ground, skill, normal.route[0].station->speed);

  // Normal-lap segments per lane: from the finish round to each switch point.
  std::vector<std::vector<int>> normal_cross(3);
  for (int k = 0; k < 3; k++) {
    const FurnishCheckpoint& finish = gates.checkpoints[gates.normal_lap.back() % GATE_NO_SWITCH_POINT];
    normal_cross[k] = {crossing(normal_lanes[k], finish_at, finish, ground)};
    std::vector<int> rest = switch_crossings(normal, normal_lanes[k], gates, ground);
    normal_cross[k].insert(normal_cross[k].end(), rest.begin(), rest.end());
  }
  auto normal_time = [&](int k, int s) {
    const Lane& l = normal_lanes[k];
    return l.time[normal_cross[k][s + 1]] - l.time[normal_cross[k][s]];
  };

  std::vector<std::vector<SeedLine>> segments(first_switches + lap_switches);
  for (int k = 0; k < 3; k++) {
    const Lane& l = first_lanes[k];
    std::vector<int> cross = switch_crossings(first, l, gates, ground);
    for (int s = 1; s < first_switches; s++) {
      SeedLine line;
      sample(l, cross[s - 1], cross[s], 0, ground, 0, &line.points);
      line.first = l.time[cross[s]] - l.time[cross[s - 1]];
      line.total = line.first + (s + 1 < first_switches ? l.time[cross[s + 1]] - l.time[cross[s]]
                                                        : normal_time(k, 0));
      segments[s].push_back(line);
    }
    for (int s = 0; s < lap_switches; s++) {
      const Lane& m = normal_lanes[k];
      SeedLine line;
      sample(m, normal_cross[k][s], normal_cross[k][s + 1], 0, ground, 0, &line.points);
      line.first = normal_time(k, s);
      line.total = line.first + normal_time(k, (s + 1) % lap_switches);
      segments[first_switches + s].push_back(line);
    }
  }

  // Segment 0: from grid spots across the pad into the lanes, well before
  // the first switch point; its times count from the race's first tick.
  const int gate_count = (int)gates.start_x.size();
  const int spots = std::min(SEED_GRID_LINES, gate_count);
  const int first_at = first.at[0];
  int switch_at = first_at;
  for (size_t k = 0; k < first.checkpoints.size(); k++)
    if (first.checkpoints[k] < GATE_NO_SWITCH_POINT) {
      switch_at = first.at[k];
      break;
    }
  for (int n = 0; n < spots; n++) {
    int g = (n * gate_count + gate_count / 2) / spots;
    float a = gates.start_angle[g];
    float sx = gates.start_x[g] + std::sin(a) * 0.625f, sz = gates.start_z[g] + std::cos(a) * 0.625f;
    int start = 0;
    float best = 1e30f;
    for (int i = 0; i < first_at; i++) {
      float d = dist(first.route[i].station->x, first.route[i].station->z, sx, sz);
      if (d < best) best = d, start = i;
    }
    const CourseStation& s0 = *first.route[start].station;
    float lateral = (sx - s0.x) * s0.dz - (sz - s0.z) * s0.dx;
    int lane = std::clamp((int)std::lround(lateral / std::max(s0.width / 4, 1.0f)), -1, 1);
    std::vector<RouteStation> route(first.route.begin() + start, first.route.end());
    const float way = (float)std::max(switch_at - start, 1);
    const float share = std::clamp(lateral / std::max(s0.width / 2 - GRID_EDGE, 1.0f), -1.0f, 1.0f);
    Lane l = lay_lane(route, [&](int i) {
      const float half = std::max(route[i].station->width / 2 - GRID_EDGE, 0.0f);
      const float spread = i == 0 ? lateral : share * half;
      const float target = lane * route[i].station->width / 4;
      float u = std::clamp(((float)i / way - GRID_SPREAD_END) / (GRID_BLEND_END - GRID_SPREAD_END), 0.0f, 1.0f);
      u = u * u * (3 - 2 * u);
      return spread + (target - spread) * u;
    });
    l.x[0] = sx;  // the spot itself, not its station's projection
    l.z[0] = sz;
    arcs_at_switches(&l, route, first, start, scale);
    lay_speeds(&l, route, ground, skill, 0);
    Lap lap = first;
    for (int& at : lap.at) at = std::max(0, at - start);
    std::vector<int> cross = switch_crossings(lap, l, gates, ground);
    SeedLine line;
    sample(l, 0, cross[0], 0, ground, 1, &line.points);
    line.first = SEED_START_WAIT + l.time[cross[0]];
    line.total = line.first + (first_switches > 1 ? l.time[cross[1]] - l.time[cross[0]] : normal_time(lane + 1, 0));
    segments[0].push_back(line);
  }

  std::string text = mkdata_format("ct03 %d\n", (int)segments.size());
  for (const std::vector<SeedLine>& lines : segments) {
    int used = std::min((int)lines.size(), LINE_SLOTS);
    text += mkdata_format("%d\n", used);
    for (int k = 0; k < used; k++) text += record_text(lines[k]);
  }
  return text;
}
