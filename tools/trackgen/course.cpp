// The course of the first track: a hand-laid loop of control points through
// a closed spline, its design speed from the curvature, its features shaped
// from that speed, and the start spur beside its long straight.
#include "tools/trackgen/course.h"

#include <algorithm>
#include <cmath>

#include "base/util/constants.h"
#include "tools/trackgen/noise.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr float TRACK_WIDTH = 30.0f;
constexpr float PAD_WIDTH = 160.0f;
constexpr float TOP_SPEED = 55.0f;      // ft/s, about 37 mph
constexpr float ACCELERATION = 12.0f;   // ft/s^2 out of a turn
constexpr float BRAKING = 20.0f;        // ft/s^2 into a turn
constexpr float FLAT_GRIP = 0.8f;       // sideways g in a flat turn
constexpr float BERM_GRIP = 1.3f;       // and against a berm
constexpr float TURN_CURVATURE = 1.0f / 250.0f;  // tighter than this is a turn
constexpr float FUNNEL_LENGTH = 360.0f;
constexpr float MERGE_BEFORE_END = 0.75f;  // of the funnel: its bed is the loop's level from there
constexpr float PAD_BEHIND = 60.0f;     // pad behind the gate line: rows and margin
constexpr float PAD_AHEAD = 20.0f;
constexpr float SPUR_OFFSET = 175.0f;   // pad centre beside the loop's straight
constexpr float JOIN_BEFORE_TURN = 140.0f;
constexpr float FEATURE_MARGIN = 45.0f;  // flat run-in and run-out on a straight
// The loop's length before station 0 beside which the spur runs.
constexpr float SPUR_BESIDE = PAD_BEHIND + PAD_AHEAD + FUNNEL_LENGTH;
constexpr uint32_t GROUND_SEED = 1103;
// A jump's curves: from the bed into the take-off and over the knuckle
// (lengths), from the landing face out onto its foot (a radius, so that a
// fast landing is not thrown into the fork); the run-out's grade back to
// the bed; the length of a landing mound's crest.
constexpr float TAKEOFF_CURVE = 10.0f;
constexpr float KNUCKLE_CURVE = 16.0f;
constexpr float FOOT_RADIUS = 150.0f;  // feet: the foot's curve, whatever the face's angle
constexpr float RUN_OUT_GRADE = 0.1f;
constexpr float MOUND_CREST = 4.0f;
constexpr float STEP_UP_FACE = 12.0f;  // past the lip, where a step-up's plateau begins

// The layout in a 1536-foot square (the middle three quarters of the main
// field), as corners joined by straights, each corner rounded with its
// radius: a long bottom straight with the start beside it, sweepers on the
// right, a switchback through the middle, the hill across the top and a
// long straight down the left.
// Two corners are laid as two arcs each, so that they tighten or open
// out: the first turn after the start sweeps in and tightens, the last one
// before the left straight is tight on the way in and opens out.
const float LAYOUT[][3] = {
    {180, 1300, 95},  {1250, 1300, 160}, {1330, 1220, 70},  {1330, 930, 75},
    {760, 930, 60},   {640, 660, 55},    {1260, 610, 85},   {1320, 230, 95},
    {760, 170, 140},  {298.6f, 241.6f, 60}, {180, 380, 160},
};
constexpr int HILL_POINT = 8;
constexpr float LAP_TARGET_FIT = 4600.0f;

struct Point {
  float x, z;
};

float smoothstep(float u) {
  u = u < 0 ? 0 : u > 1 ? 1 : u;
  return u * u * (3 - 2 * u);
}

int wrap(int i, int n) { return ((i % n) + n) % n; }

// The closed polyline of straights and arcs, a point every half foot.
std::vector<Point> dense_loop(const std::vector<Point>& corners, const std::vector<float>& radii) {
  int n = (int)corners.size();
  struct Corner {
    Point entry, exit, centre;
    float start, turn;
  };
  std::vector<Corner> round(n);
  for (int i = 0; i < n; i++) {
    Point prev = corners[wrap(i - 1, n)], at = corners[i], next = corners[wrap(i + 1, n)];
    float ax = at.x - prev.x, az = at.z - prev.z, la = hypotf(ax, az);
    float bx = next.x - at.x, bz = next.z - at.z, lb = hypotf(bx, bz);
    ax /= la, az /= la, bx /= lb, bz /= lb;
    float turn = atan2f(ax * bz - az * bx, ax * bx + az * bz);
    float tangent = radii[i] * tanf(fabsf(turn) / 2);
    Corner& c = round[i];
    c.entry = {at.x - ax * tangent, at.z - az * tangent};
    c.exit = {at.x + bx * tangent, at.z + bz * tangent};
    // The centre lies beside the entry on the side the path turns to.
    float side = turn > 0 ? 1.0f : -1.0f;
    c.centre = {c.entry.x - az * radii[i] * side, c.entry.z + ax * radii[i] * side};
    c.start = atan2f(c.entry.z - c.centre.z, c.entry.x - c.centre.x);
    c.turn = turn;
  }
  std::vector<Point> out;
  for (int i = 0; i < n; i++) {
    const Corner &c = round[i], &d = round[wrap(i + 1, n)];
    int steps = std::max(1, (int)(fabsf(c.turn) * radii[i] * 2));
    for (int k = 0; k < steps; k++) {
      float angle = c.start + c.turn * (float)k / steps;
      out.push_back({c.centre.x + radii[i] * cosf(angle), c.centre.z + radii[i] * sinf(angle)});
    }
    float length = hypotf(d.entry.x - c.exit.x, d.entry.z - c.exit.z);
    int pieces = std::max(1, (int)(length * 2));
    for (int k = 0; k < pieces; k++) {
      float f = (float)k / pieces;
      out.push_back({c.exit.x + (d.entry.x - c.exit.x) * f, c.exit.z + (d.entry.z - c.exit.z) * f});
    }
  }
  return out;
}

float length_of(const std::vector<Point>& line, bool closed) {
  double total = 0;
  int n = (int)line.size();
  for (int i = 0; i + (closed ? 0 : 1) < n; i++) {
    Point a = line[i], b = line[wrap(i + 1, n)];
    total += hypot(b.x - a.x, b.z - a.z);
  }
  return (float)total;
}

// Stations about COURSE_STEP apart along a polyline; a closed one is cut
// into equal steps that close the loop.
void resample(const std::vector<Point>& line, bool closed, CoursePath* path) {
  float total = length_of(line, closed);
  int count = closed ? (int)lroundf(total / COURSE_STEP) : (int)(total / COURSE_STEP) + 1;
  float step = closed ? total / count : COURSE_STEP;
  path->stations.assign(count, CourseStation{});
  path->closed = closed;
  int n = (int)line.size(), segments = closed ? n : n - 1, segment = 0;
  double walked = 0;
  for (int i = 0; i < count; i++) {
    double want = (double)i * step;
    for (;;) {
      Point a = line[segment], b = line[wrap(segment + 1, n)];
      double piece = hypot(b.x - a.x, b.z - a.z);
      if (walked + piece >= want || segment + 1 >= segments) {
        double f = piece > 0 ? (want - walked) / piece : 0;
        f = f < 0 ? 0 : f > 1 ? 1 : f;
        CourseStation& s = path->stations[i];
        s.distance = (float)want;
        s.x = (float)(a.x + (b.x - a.x) * f);
        s.z = (float)(a.z + (b.z - a.z) * f);
        break;
      }
      walked += piece;
      segment++;
    }
  }
}

const CourseStation& near_station(const CoursePath& path, int i) {
  int n = (int)path.stations.size();
  return path.stations[path.closed ? wrap(i, n) : std::clamp(i, 0, n - 1)];
}

// Directions and curvature from the neighbours, curvature smoothed.
void directions(CoursePath* path) {
  auto& st = path->stations;
  int n = (int)st.size();
  for (int i = 0; i < n; i++) {
    const CourseStation &a = near_station(*path, i - 1), &b = near_station(*path, i + 1);
    float dx = b.x - a.x, dz = b.z - a.z, length = hypotf(dx, dz);
    st[i].dx = dx / length;
    st[i].dz = dz / length;
  }
  std::vector<float> raw(n);
  const int reach = 8;
  for (int i = 0; i < n; i++) {
    const CourseStation &a = near_station(*path, i - reach), &b = near_station(*path, i + reach);
    // Heading change toward the left ((dz, -dx) of travel).
    float turn = atan2f(a.dz * b.dx - a.dx * b.dz, a.dx * b.dx + a.dz * b.dz);
    raw[i] = turn / (2 * reach * COURSE_STEP);
  }
  const int smooth = 12;
  for (int i = 0; i < n; i++) {
    float sum = 0;
    for (int k = -smooth; k <= smooth; k++)
      sum += raw[path->closed ? wrap(i + k, n) : std::clamp(i + k, 0, n - 1)];
    st[i].curvature = sum / (2 * smooth + 1);
  }
}

// Speeds: the turn limits, then what accelerating and braking allow.
void design_speeds(CoursePath* path, float start_speed) {
  auto& st = path->stations;
  int n = (int)st.size();
  for (CourseStation& s : st) {
    float grip = (s.cross != 0 ? BERM_GRIP : FLAT_GRIP) * GRAVITY;
    float k = fabsf(s.curvature);
    s.speed = k > 0 ? std::min(TOP_SPEED, sqrtf(grip / k)) : TOP_SPEED;
  }
  if (!path->closed) st[0].speed = start_speed;
  int rounds = path->closed ? 2 : 1, last = path->closed ? n : n - 1;
  for (int r = 0; r < rounds; r++)
    for (int i = 1; i <= last; i++) {
      CourseStation &a = st[i - 1], &b = st[i % n];
      b.speed = std::min(b.speed, sqrtf(a.speed * a.speed + 2 * ACCELERATION * COURSE_STEP));
    }
  for (int r = 0; r < rounds; r++)
    for (int i = last - 1; i >= 0; i--) {
      CourseStation &a = st[i], &b = st[(i + 1) % n];
      a.speed = std::min(a.speed, sqrtf(b.speed * b.speed + 2 * BRAKING * COURSE_STEP));
    }
}

// Runs of stations: turns (|curvature| above the limit) and straights, in
// loop order from the run that holds station 0.
struct Run {
  int first, count;
  bool turn;
};

std::vector<Run> runs(const CoursePath& path) {
  std::vector<Run> out;
  int n = (int)path.stations.size();
  auto is_turn = [&](int i) { return fabsf(path.stations[wrap(i, n)].curvature) > TURN_CURVATURE; };
  int start = 0;
  while (start > -n && is_turn(start - 1) == is_turn(0)) start--;
  for (int i = start, done = 0; done < n;) {
    bool turn = is_turn(i);
    int count = 0;
    while (done + count < n && is_turn(i + count) == turn) count++;
    out.push_back({wrap(i, n), count, turn});
    i += count;
    done += count;
  }
  return out;
}

float radians(float degrees) { return degrees * PI / 180; }

// A jump's shape: a take-off of constant angle held over the last feet
// before the lip (a wheelbase and more, so that the ground's one-foot
// samples keep it), reached through a curve the fork soaks up; then a
// table, or a gap and the landing mound's crest; then a landing face that
// meets the flight of the design speed at its own angle and runs on down,
// below the bed when a long face needs it, and a run-out back up to the bed.
float jump_profile(const CourseFeature& f, float d) {
  const CourseJump& j = f.jump;
  float rise = tanf(j.angle), h = j.lip_height;
  float hold = h / rise - TAKEOFF_CURVE / 2;
  if (d <= -(hold + TAKEOFF_CURVE)) return 0;
  if (d <= -hold) {
    float u = d + hold + TAKEOFF_CURVE;
    return rise * u * u / (2 * TAKEOFF_CURVE);
  }
  if (d <= 0) return h + rise * d;
  float knuckle = j.face_start - j.lip, crest = j.crest_height;
  float top = crest;
  if (f.kind != COURSE_TABLETOP && d < knuckle) {
    // The gap: the back of the take-off falls at 38 degrees, the mound's
    // front rises at 35 to a crest four feet long.
    float back = h - d * tanf(radians(38));
    // A step-up's top is a plateau from a little past the lip.
    float crest_from = f.kind == COURSE_STEP_UP ? STEP_UP_FACE : knuckle - MOUND_CREST;
    float front = crest - (crest_from - d) * tanf(radians(35));
    return std::max({0.0f, back, std::min(crest, front)});
  }
  if (d < knuckle) return top;
  float fall = tanf(j.face_angle), e = d - knuckle;
  float drop = j.face_drop, bottom = crest - drop;  // the face's foot, against the bed
  float foot = FOOT_RADIUS * fall;
  float end = KNUCKLE_CURVE / 2 + drop / fall + foot / 2;
  if (e <= KNUCKLE_CURVE) return crest - fall * e * e / (2 * KNUCKLE_CURVE);
  if (e <= end - foot) return crest - fall * (e - KNUCKLE_CURVE / 2);
  if (e <= end) return bottom + fall * (end - e) * (end - e) / (2 * foot);
  if (bottom == 0) return 0;
  // Back to the bed at a gentle grade, eased in and out.
  float back_up = fabsf(bottom) / RUN_OUT_GRADE, u = (e - end) / back_up;
  return bottom * (1 - smoothstep(u));
}

// Whoops grow to their height over the first bumps and shrink over the
// last: a full-height first face kicks a bike that meets it at speed.
constexpr float WHOOPS_EASE = 2;  // bumps

float bumps_profile(const CourseFeature& f, float d) {
  float u = (d - f.start) / f.spacing;
  float h = f.height * (0.5f - 0.5f * cosf(2 * PI * u));
  if (f.kind != COURSE_WHOOPS) return h;
  float count = (f.end - f.start) / f.spacing;
  return h * std::min(1.0f, std::min(u + 0.5f, count - u + 0.5f) / WHOOPS_EASE);
}

}  // namespace

float course_feature_height(const CourseFeature& f, float d) {
  if (d < f.start || d > f.end) return 0;
  switch (f.kind) {
    case COURSE_TABLETOP:
    case COURSE_DOUBLE:
    case COURSE_STEP_UP:
      return jump_profile(f, d - f.jump.lip);
    case COURSE_WHOOPS:
    case COURSE_RHYTHM:
      return bumps_profile(f, d);
    default:
      return 0;
  }
}

CourseFeature course_jump_make(const CourseJumpShape& shape, float lip, float speed) {
  CourseFeature f = {};
  f.kind = shape.kind;
  f.height = shape.lip_height;
  CourseJump& j = f.jump;
  j.lip = lip;
  j.lip_height = shape.lip_height;
  j.angle = radians(shape.angle);
  j.speed = speed;
  j.crest_height = shape.crest;
  j.face_angle = radians(shape.face);
  j.face_drop = shape.drop;
  j.face_start = lip + shape.knuckle;
  float fall = tanf(j.face_angle);
  float face_length = KNUCKLE_CURVE / 2 + shape.drop / fall + FOOT_RADIUS * fall / 2;
  j.face_end = j.face_start + face_length;
  float bottom = shape.crest - shape.drop;
  float run_out = bottom == 0 ? 0 : fabsf(bottom) / RUN_OUT_GRADE;
  f.start = lip - shape.lip_height / tanf(j.angle) - TAKEOFF_CURVE / 2;
  f.end = j.face_end + run_out;
  // The design flight from the lip, stepped until it meets the profile.
  float vx = speed * cosf(j.angle), vy = speed * sinf(j.angle);
  j.landing = j.face_end;
  for (float d = 0.25f; d < j.face_end - lip; d += 0.25f) {
    float t = d / vx, y = shape.lip_height + vy * t - GRAVITY / 2 * t * t;
    if (y <= jump_profile(f, d)) {
      j.landing = lip + d;
      j.landing_height = y;
      j.arc_angle = atanf((GRAVITY * t - vy) / vx);
      break;
    }
  }
  return f;
}

namespace {

CourseFeature make_bumps(CourseFeatureKind kind, float start, int count, float height,
                         float spacing) {
  CourseFeature f = {};
  f.kind = kind;
  f.start = start;
  f.end = start + count * spacing;
  f.height = height;
  f.spacing = spacing;
  return f;
}

// The corners scaled about the middle to the lap wanted, then to the field.
void layout(float field, std::vector<Point>* corners, std::vector<float>* radii) {
  float scale = field / COURSE_FIELD;
  for (const auto& p : LAYOUT) corners->push_back({p[0], p[1]}), radii->push_back(p[2]);
  float fit = LAP_TARGET_FIT / length_of(dense_loop(*corners, *radii), true);
  for (size_t i = 0; i < corners->size(); i++) {
    Point& p = (*corners)[i];
    p.x = (768 + (p.x - 768) * fit + 256) * scale;
    p.z = (768 + (p.z - 768) * fit + 256) * scale;
    (*radii)[i] *= fit * scale;
  }
}

// Starts the loop where the spur joins: on the long straight, a little
// before its end.
void rotate_to_join(CoursePath* loop) {
  std::vector<Run> list = runs(*loop);
  const Run* longest = nullptr;
  for (const Run& run : list)
    if (!run.turn && (!longest || run.count > longest->count)) longest = &run;
  int n = (int)loop->stations.size();
  int join = wrap(longest->first + longest->count - (int)(JOIN_BEFORE_TURN / COURSE_STEP), n);
  float step = loop->stations[1].distance - loop->stations[0].distance;
  std::rotate(loop->stations.begin(), loop->stations.begin() + join, loop->stations.end());
  for (int i = 0; i < n; i++) loop->stations[i].distance = (float)i * step;
}

// Banks every turn toward its outside, except the flat one (the tightest
// turn after the first).
void lay_turns(CoursePath* loop) {
  auto& st = loop->stations;
  int n = (int)st.size();
  std::vector<Run> list = runs(*loop);
  std::vector<float> peaks(list.size(), 0);
  int flat = -1;
  for (size_t r = 0; r < list.size(); r++) {
    if (!list[r].turn) continue;
    for (int k = 0; k < list[r].count; k++)
      peaks[r] = std::max(peaks[r], fabsf(st[wrap(list[r].first + k, n)].curvature));
    if (r > 1 && (flat < 0 || peaks[r] > peaks[flat])) flat = (int)r;
  }
  for (size_t r = 0; r < list.size(); r++) {
    const Run& run = list[r];
    if (!run.turn) continue;
    CourseFeature f = {};
    f.kind = (int)r == flat ? COURSE_FLAT_TURN : COURSE_BERM;
    f.start = st[run.first].distance;
    f.end = f.start + run.count * COURSE_STEP;
    // Banked 10 to 18 degrees, steeper in tighter turns.
    f.height = (int)r == flat ? 0 : tanf(radians(std::min(18.0f, 10 + peaks[r] * 800)));
    loop->features.push_back(f);
    if ((int)r == flat) continue;
    // The bank eases in over the straight's last FEATURE_MARGIN feet, which
    // its features keep clear: its outside edge rises some 9 ft, and over
    // a shorter ease the top of that ramp is a crest that lifts a bike's
    // front wheel just where it has to steer into the turn. It eases out
    // over 30 ft, so that a jump after the turn keeps a level run-in.
    const int ease_in = (int)(FEATURE_MARGIN / COURSE_STEP), ease_out = 30;
    // Toward the outside: a left turn (curvature above 0) rises to the right.
    float sign = st[wrap(run.first + run.count / 2, n)].curvature > 0 ? -1.0f : 1.0f;
    for (int k = -ease_in; k < run.count + ease_out; k++) {
      CourseStation& s = st[wrap(run.first + k, n)];
      float w = smoothstep(k < 0 ? (float)(k + ease_in) / ease_in
                           : k >= run.count ? (float)(run.count + ease_out - k) / ease_out : 1.0f);
      float bank = sign * f.height * w;
      if (fabsf(bank) > fabsf(s.cross)) s.cross = bank;
    }
  }
}

// Jumps, whoops and rhythm on the straights, in loop order, each where it
// fits with a flat run-in and run-out.
void lay_features(CoursePath* loop) {
  struct Wish {
    CourseJumpShape jump;        // jumps
    float height, spacing;       // bumps
    int count;
    float straight;              // only on a straight at least this long
    float run_in;                // feet of straight from the turn before, at least
  };
  // Low, long jumps: ridden with the game's physics, a take-off of about
  // 10 degrees lands a bike 10 % either side of its speed on the table or
  // the top of a long landing whose slope grows toward the trajectory's;
  // steeper kickers throw the bike nose-down past any landing that fits.
  // Whoops of 0.75 ft at 9 ft, eased in and out over two bumps, are skimmed
  // at the straights' speed by both bikes, the fork and swingarm well
  // inside their travel: 1.5 ft at 11 to 12 ft could only be rolled at
  // walking pace, and 1 ft at 10 ft or closer bumps still throw a bike
  // somewhere between 30 and 50 ft/s.
  // Rhythm rollers of 2 ft at 30 ft and more, faces near 12 degrees: each
  // one lifts the whole bike, and steeper faces throw its front wheel off
  // the crest, where it can no longer steer.
  // A rider out of a turn is still leaned and still gathering speed for
  // some 2 s: whoops and the first jump, which follow tight turns, begin
  // only when the bike is upright and at the straight's speed (130 to
  // 150 ft on; 45 ft left robots falling at the first bumps and the jump's
  // foot).
  static const Wish WISHES[] = {
      {{COURSE_TABLETOP, 3.5f, 10, 34, 3.5f, 14, 8}, 0, 0, 0, 0, 130},
      {{COURSE_WHOOPS, 0, 0, 0, 0, 0, 0}, 0.75f, 9, 18, 0, 150},
      {{COURSE_DOUBLE, 3.5f, 10, 26, 3.5f, 14, 7}, 0, 0, 0, 0, 0},
      {{COURSE_RHYTHM, 0, 0, 0, 0, 0, 0}, 2.0f, 30, 4, 0, 0},
      {{COURSE_TABLETOP, 3.0f, 9, 30, 3.0f, 12, 7}, 0, 0, 0, 0, 0},
      {{COURSE_STEP_UP, 3.0f, 10, 30, 4.0f, 12, 8}, 0, 0, 0, 0, 0},
      // Something to ride on the two long straights.
      {{COURSE_RHYTHM, 0, 0, 0, 0, 0, 0}, 2.0f, 33, 4, 600, 0},
      {{COURSE_WHOOPS, 0, 0, 0, 0, 0, 0}, 0.75f, 9, 18, 600, 0},
  };
  auto& st = loop->stations;
  int n = (int)st.size();
  bool placed[sizeof WISHES / sizeof WISHES[0]] = {};
  for (const Run& run : runs(*loop)) {
    if (run.turn) continue;
    const float run_start = st[run.first].distance;
    float from = run_start + FEATURE_MARGIN;
    float to = st[run.first].distance + run.count * COURSE_STEP - FEATURE_MARGIN;
    // On the straight through station 0, only before the start's spur
    // runs beside it.
    if (run.first + run.count > n) to = n * COURSE_STEP - SPUR_BESIDE - FEATURE_MARGIN;
    for (size_t k = 0; k < sizeof WISHES / sizeof WISHES[0]; k++) {
      if (placed[k] || run.count * COURSE_STEP < WISHES[k].straight) continue;
      const Wish& w = WISHES[k];
      CourseFeatureKind kind = w.jump.kind;
      const float at = std::max(from, run_start + w.run_in);
      CourseFeature f;
      if (kind == COURSE_WHOOPS || kind == COURSE_RHYTHM) {
        f = make_bumps(kind, at, w.count, w.height, w.spacing);
      } else {
        // The lip on a station, so that the ground has a sample on it.
        float ramp = w.jump.lip_height / tanf(radians(w.jump.angle)) + TAKEOFF_CURVE / 2;
        float lip = ceilf((at + ramp) / COURSE_STEP) * COURSE_STEP;
        // On a small field the lip can lie past the loop's last station.
        int at = (int)(lip / COURSE_STEP);
        if (at >= n) continue;
        f = course_jump_make(w.jump, lip, st[at].speed);
      }
      if (f.end > to) continue;
      loop->features.push_back(f);
      from = f.end + FEATURE_MARGIN;
      placed[k] = true;
    }
  }
}

// The bed: the ground under the centreline smoothed along the path, held
// level under each jump so that its arc is what was designed, with the
// features and the banks on top.
void lay_bed(const Course& course, CoursePath* path) {
  auto& st = path->stations;
  int n = (int)st.size();
  std::vector<float> ground(n), smooth(n);
  for (int i = 0; i < n; i++) ground[i] = course_ground(course, st[i].x, st[i].z);
  const int reach = 50;
  for (int pass = 0; pass < 3; pass++) {
    for (int i = 0; i < n; i++) {
      float sum = 0;
      for (int k = -reach; k <= reach; k++)
        sum += ground[path->closed ? wrap(i + k, n) : std::clamp(i + k, 0, n - 1)];
      smooth[i] = sum / (2 * reach + 1);
    }
    ground.swap(smooth);
  }
  for (const CourseFeature& f : path->features) {
    if (f.kind > COURSE_STEP_UP) continue;
    const int ease = 60;
    int a = (int)(f.start / COURSE_STEP) - 10, b = (int)(f.end / COURSE_STEP) + 10;
    float level = ground[wrap((a + b) / 2, n)];
    for (int i = a - ease; i <= b + ease; i++) {
      float w = smoothstep(i < a ? (float)(i - (a - ease)) / ease : i > b ? (float)(b + ease - i) / ease : 1.0f);
      float& g = ground[wrap(i, n)];
      g += (level - g) * w;
    }
  }
  // A bank pivots about its inside edge, which stays at the ground's
  // level: the turn's inside is no ditch below the straights around it.
  path->lift.assign(n, 0);
  for (int i = 0; i < n; i++) {
    float extra = 0;
    for (const CourseFeature& f : path->features) extra += course_feature_height(f, st[i].distance);
    path->lift[i] = extra;
    st[i].bed = ground[i] + extra + fabsf(st[i].cross) * st[i].width / 2;
  }
}

void mark_climb(Course* course) {
  CoursePath& loop = course->loop;
  CourseFeature f = {};
  f.kind = COURSE_CLIMB;
  f.start = -1;
  for (const CourseStation& s : loop.stations)
    if (hypotf(s.x - course->hill_x, s.z - course->hill_z) < 300 * course->field / COURSE_FIELD) {
      if (f.start < 0) f.start = s.distance;
      f.end = s.distance;
    }
  if (f.start >= 0) loop.features.push_back(f);
}

// The loop's level at station s of the spur: at the nearest loop station
// around guess, its bank carried across to s.
float loop_level_beside(const CoursePath& loop, const CourseStation& s, int guess) {
  int n = (int)loop.stations.size(), best = guess;
  float best_d2 = 1e30f;
  for (int k = guess - 60; k <= guess + 60; k++) {
    const CourseStation& l = loop.stations[wrap(k, n)];
    float d2 = (l.x - s.x) * (l.x - s.x) + (l.z - s.z) * (l.z - s.z);
    if (d2 < best_d2) best_d2 = d2, best = wrap(k, n);
  }
  const CourseStation& l = loop.stations[best];
  return l.bed + l.cross * ((s.x - l.x) * l.dz - (s.z - l.z) * l.dx);
}

// The spur: the pad beside the long straight, then the funnel curving in
// to meet the loop at its station 0, narrowing to the track's width.
void lay_spur(Course* course) {
  const CoursePath& loop = course->loop;
  const CourseStation& join = loop.stations[0];
  // The outside of the loop: away from its middle.
  float mx = 0, mz = 0;
  for (const CourseStation& s : loop.stations) mx += s.x, mz += s.z;
  mx /= loop.stations.size();
  mz /= loop.stations.size();
  float lx = join.dz, lz = -join.dx;
  float side = (lx * (mx - join.x) + lz * (mz - join.z)) > 0 ? -1.0f : 1.0f;
  float pad = PAD_BEHIND + PAD_AHEAD, total = pad + FUNNEL_LENGTH;
  std::vector<Point> line;
  for (float u = 0; u <= total + 0.01f; u += 0.5f) {
    float shift = SPUR_OFFSET * (1 - smoothstep((u - pad) / FUNNEL_LENGTH));
    line.push_back({join.x + join.dx * (u - total) + side * lx * shift,
                    join.z + join.dz * (u - total) + side * lz * shift});
  }
  CoursePath& spur = course->spur;
  resample(line, false, &spur);
  directions(&spur);
  int n = (int)spur.stations.size(), m = (int)loop.stations.size();
  float length = spur.stations[n - 1].distance;
  float pad_height = course_ground(*course, spur.stations[(int)(PAD_BEHIND / 2)].x,
                                   spur.stations[(int)(PAD_BEHIND / 2)].z);
  for (CourseStation& s : spur.stations) {
    float f = smoothstep((s.distance - pad) / FUNNEL_LENGTH);
    s.width = PAD_WIDTH + (TRACK_WIDTH - PAD_WIDTH) * f;
    s.curvature = s.distance < pad ? 0 : s.curvature;
    // The bed climbs from the pad to the loop's level beside it, and is at
    // that level before the two beds meet, so that they meet without a step.
    float rise = smoothstep((s.distance - pad) / (FUNNEL_LENGTH * MERGE_BEFORE_END));
    s.bed = pad_height + (loop_level_beside(loop, s, wrap(-(int)lroundf(length - s.distance), m)) - pad_height) * rise;
    s.cross = 0;
  }
  spur.features.push_back({COURSE_START_PAD, 0, pad, 0, 0, {}});
  spur.features.push_back({COURSE_FUNNEL, pad, length, 0, 0, {}});
  design_speeds(&spur, 0);
  CourseStart& start = course->start;
  const CourseStation& gate = spur.stations[(int)(PAD_BEHIND / COURSE_STEP)];
  start.dx = gate.dx;
  start.dz = gate.dz;
  start.pad_height = pad_height;
  start.join = 0;
  for (int g = 0; g < COURSE_GATES; g++) {
    float across = ((float)g - (COURSE_GATES - 1) / 2.0f) * COURSE_GATE_GAP;
    start.gate_x[g] = gate.x + gate.dz * across;
    start.gate_z[g] = gate.z - gate.dx * across;
  }
}

}  // namespace

float course_ground(const Course& course, float x, float z) {
  float scale = COURSE_FIELD / course.field;
  float u = x * scale, v = z * scale;
  float rolling = 9.0f * noise_fractal(u / 520, v / 520, GROUND_SEED, 3) +
                  1.2f * noise_value(u / 70, v / 70, GROUND_SEED + 7);
  float dx = (x - course.hill_x) * scale, dz = (z - course.hill_z) * scale;
  float hill = 30.0f * expf(-(dx * dx + dz * dz) / (2 * 230.0f * 230.0f));
  return 20.0f + rolling + hill;
}

void course_build(Course* course, float field) {
  *course = Course{};
  course->field = field;
  std::vector<Point> corners;
  std::vector<float> radii;
  layout(field, &corners, &radii);
  course->hill_x = corners[HILL_POINT].x;
  course->hill_z = corners[HILL_POINT].z + 60 * field / COURSE_FIELD;
  CoursePath& loop = course->loop;
  resample(dense_loop(corners, radii), true, &loop);
  directions(&loop);
  rotate_to_join(&loop);
  // The width wanders a little, about every 300 ft, and comes round to the
  // same width where the lap closes.
  int waves = std::max(1, (int)lroundf(course_lap_length(*course) / 300));
  for (CourseStation& s : loop.stations) {
    float u = s.distance / course_lap_length(*course) * (float)waves;
    s.width = TRACK_WIDTH + 4 * (noise_value(u, 0.5f, GROUND_SEED + 3, waves) - 0.5f);
  }
  lay_turns(&loop);
  design_speeds(&loop, 0);
  lay_features(&loop);
  mark_climb(course);
  lay_bed(*course, &loop);
  lay_spur(course);
}

const CourseStation& course_station_at(const CoursePath& path, float d) {
  int n = (int)path.stations.size();
  float step = n > 1 ? path.stations[1].distance - path.stations[0].distance : 1;
  int i = (int)lroundf(d / step);
  return path.stations[path.closed ? wrap(i, n) : std::clamp(i, 0, n - 1)];
}

float course_lap_length(const Course& course) {
  const auto& st = course.loop.stations;
  if (st.size() < 2) return 0;
  return st[1].distance * (float)st.size();
}

void course_start_place(const Course& course, int gate, int row, float* x, float* z) {
  const CourseStart& s = course.start;
  float back = 3.0f + COURSE_ROW_GAP * (float)row;
  *x = s.gate_x[gate] - s.dx * back;
  *z = s.gate_z[gate] - s.dz * back;
}

// The index lists every fourth station; a hit is refined among the fine
// stations around the best coarse one.
constexpr int COARSE = 4;
constexpr int PATH_BIT = 1 << 30;

void course_index_build(CourseIndex* index, const Course* course, float reach) {
  index->course = course;
  index->reach = reach;
  index->bucket = 32.0f * course->field / COURSE_FIELD;
  index->side = (int)ceilf(course->field / index->bucket) + 1;
  int cells = index->side * index->side;
  std::vector<std::vector<int>> lists(cells);
  const CoursePath* paths[2] = {&course->loop, &course->spur};
  for (int p = 0; p < 2; p++) {
    const auto& st = paths[p]->stations;
    for (int i = 0; i < (int)st.size(); i += COARSE) {
      float r = reach + st[i].width / 2 + COARSE * COURSE_STEP;
      int x0 = std::max(0, (int)((st[i].x - r) / index->bucket));
      int x1 = std::min(index->side - 1, (int)((st[i].x + r) / index->bucket));
      int z0 = std::max(0, (int)((st[i].z - r) / index->bucket));
      int z1 = std::min(index->side - 1, (int)((st[i].z + r) / index->bucket));
      for (int bz = z0; bz <= z1; bz++)
        for (int bx = x0; bx <= x1; bx++) lists[bz * index->side + bx].push_back(i | (p ? PATH_BIT : 0));
    }
  }
  index->first.assign(cells + 1, 0);
  index->entries.clear();
  for (int c = 0; c < cells; c++) {
    index->first[c] = (int)index->entries.size();
    index->entries.insert(index->entries.end(), lists[c].begin(), lists[c].end());
  }
  index->first[cells] = (int)index->entries.size();
}

namespace {

// The nearest point of path near coarse station i: the nearest of the
// fine stations around it, and the offsets from it along and across.
// Between stations the bed's width is taken as the ground's shaping takes
// it, from this station toward the next one on the point's side.
CourseHit refine(const CoursePath& path, int i, float x, float z) {
  int n = (int)path.stations.size();
  auto at = [&](int k) { return path.closed ? wrap(k, n) : std::clamp(k, 0, n - 1); };
  int best = at(i);
  float best_d2 = 1e30f;
  for (int k = i - COARSE; k <= i + COARSE; k++) {
    const CourseStation& s = path.stations[at(k)];
    float d2 = (s.x - x) * (s.x - x) + (s.z - z) * (s.z - z);
    if (d2 < best_d2) best_d2 = d2, best = at(k);
  }
  const CourseStation& s = path.stations[best];
  float along = (x - s.x) * s.dx + (z - s.z) * s.dz;
  float lateral = (x - s.x) * s.dz - (z - s.z) * s.dx;
  const CourseStation& next = path.stations[at(best + (along >= 0 ? 1 : -1))];
  float width = s.width + (next.width - s.width) * std::min(1.0f, fabsf(along));
  CourseHit hit = {&path, best, s.distance + along, lateral, fabsf(lateral) - width / 2};
  // An open path's bed ends square across its first and last stations:
  // a point behind or beyond it lies as far from the bed as from the
  // nearest point of that end, never in the bed's width carried on.
  if (!path.closed) {
    float beyond = std::max(-hit.along, hit.along - path.stations[n - 1].distance);
    if (beyond > 0) hit.edge = hypotf(beyond, std::max(0.0f, hit.edge));
  }
  return hit;
}

}  // namespace

CourseHit course_locate_on(const CourseIndex& index, const CoursePath& path, float x, float z) {
  CourseHit none = {nullptr, 0, 0, 0, 1e30f};
  // Tested in float, so that no far or NaN point reaches the conversions.
  float fx = x / index.bucket, fz = z / index.bucket;
  if (!(fx >= 0 && fz >= 0 && fx < (float)index.side && fz < (float)index.side)) return none;
  int bx = (int)fx, bz = (int)fz;
  int cell = bz * index.side + bx, p = &path == &index.course->spur ? PATH_BIT : 0;
  int best = -1;
  float best_d2 = 1e30f;
  for (int e = index.first[cell]; e < index.first[cell + 1]; e++) {
    int entry = index.entries[e];
    if ((entry & PATH_BIT) != p) continue;
    const CourseStation& s = path.stations[entry & ~PATH_BIT];
    float d2 = (s.x - x) * (s.x - x) + (s.z - z) * (s.z - z);
    if (d2 < best_d2) best_d2 = d2, best = entry & ~PATH_BIT;
  }
  if (best < 0) return none;
  CourseHit hit = refine(path, best, x, z);
  return hit.edge < index.reach ? hit : none;
}

CourseHit course_locate(const CourseIndex& index, float x, float z) {
  const Course& course = *index.course;
  CourseHit loop = course_locate_on(index, course.loop, x, z);
  // The loop is the track: where its bed holds a point, the point is the
  // loop's, however far the start's spur runs on into it.
  if (loop.path && loop.edge < 0) return loop;
  CourseHit spur = course_locate_on(index, course.spur, x, z);
  return spur.edge < loop.edge ? spur : loop;
}
