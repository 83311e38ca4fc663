// A robot's step: the assists it rides with, its progress along the follow
// path, the line it picks for the next segment (by its personality, the
// plans, the lines' times and how well each fits on) and the splice that
// joins it on, the start sequence behind the gate, and the slow recovery
// of a robot that is stuck. The drive controller does the rest.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/gfx/texture.h"
#include "base/util/core.h"
#include "base/util/random.h"
#include "bike/bike.h"
#include "bike/bike_step.h"
#include "bike/body_vec.h"
#include "bike/rider.h"
#include "platform/log.h"
#include "race/autopilot/autopilot.h"
#include "race/autopilot/lines.h"
#include "race/race.h"

namespace {

constexpr uint8_t ROBOT_ASSISTS = BIKE_FLAG_STOP_WHEELIES | BIKE_FLAG_STOP_STOPPIES |
                                  BIKE_FLAG_FRONT_ANTILOCK | BIKE_FLAG_REAR_ANTILOCK |
                                  BIKE_FLAG_AUTO_SHIFT;
constexpr float REACH = 60;             // ft to the point the robot heads for
constexpr float RECOVERY_REACH = 30;
constexpr int PICK_AHEAD = 10;           // points left on the path when it picks
constexpr int CHAIN_SEGMENTS = 8;
constexpr int KEEP_BEHIND = 30;          // points kept behind the robot at a splice
constexpr int BLEND_POINTS = 5;
constexpr float START_SECONDS = 5;     // the start sequence runs this long past the drop
constexpr float PULL_SECONDS = 19;
constexpr float RESYNC_SECONDS = 40;
// A stuck robot is taken to a path point it can get to: on the ground, and
// no higher above the frame than this rise plus this grade of the way there.
constexpr float REACH_RISE = 3;
constexpr float REACH_GRADE = 0.5f;
// A recovering robot stopped a while with another bike's wheel or frame
// this close to its own walks back off that bike, through it: two robots
// nose to nose at full throttle hold each other still, and tyres pressed
// into each other, a wheel wedged into the other's frame, or a rider, fork
// or swingarm caught in among the other's parts, hold fast.
// Then it rides on a while before it may again. A crowd in the funnel
// sorts itself out within seconds, and backing off there only adds to it:
// hence the wait, on a gain rather than on the point it heads for, which
// steps on while the two creep along stuck together, or on the catch
// itself: two carried along as one, in recovery or in tow, make gains.
constexpr float BLOCK_REACH = 2.5f;  // ft, wheel to wheel or frame to frame centre
constexpr float WEDGE_REACH = 1.5f;  // ft, wheel centre to the other's frame centre
constexpr float TANGLE_REACH = 1;    // ft, a rider, fork or swingarm to any part
constexpr float TANGLE_NEAR = 10;    // ft frame to frame: parts further apart cannot meet
constexpr float BLOCK_SPEED = 5;     // ft/s: stopped
constexpr float BLOCK_SECONDS = 8;   // stopped without a gain this long
constexpr float BACK_OFF_SECONDS = 1;
constexpr float BACK_OFF_LONGEST = 4;
constexpr float BACK_OFF_REST = 3;  // seconds ridden before the next
// A fallen rider's crash runs out only while he lies still, and a bike
// toppled at a standstill lies on its side without a crash and cannot get
// up while pushed against either: a recovering robot stopped against him,
// any of its wheels or its frame this near any of his bike's or his body,
// walks back off him too, through him, sooner than off a bike that stands.
constexpr float FALLEN_REACH = 4;     // ft, body centre to body centre
constexpr float LYING_LEAN = 1.2f;    // rad from upright
constexpr float FALLEN_SECONDS = 2;   // stopped against him without a gain this long
// Real progress is a gain along the path this far beyond the best so far:
// a robot creeping beside its path steps the point it heads for on, a
// reach at a time, while it gets nowhere.
constexpr float GAIN = 20;      // ft
constexpr float GAIN_OFF = 15;  // ft from the path at most: circling beside it is no gain
constexpr int ALONG_BEHIND = 40, ALONG_AHEAD = 10;  // points searched about the index
// The tow pulls a robot toward its path and on along it until it is as
// near its path as a gain counts, heading along it, its nose not up a
// steep slope, this far beyond where the tow began; then lets it ride:
// pulled out of a hollow beside the path, it would otherwise be dragged
// at a walk for the last stretch. One that rides on along its path faster
// than walking is on its own; one that does not within the trial is
// pulled on again.
constexpr float TOW_STRETCH = 15;      // ft along the path
constexpr float TOW_LEAD = 10;         // ft from the front wheel to the point it is pulled to
constexpr float ON_HEADING = 0.8f;     // cosine between the frame and the path
constexpr float TOW_NOSE = 0.2f;       // the frame's forward axis's rise at most:
                                       // let go nose up a steep slope, it stalls again
constexpr float WALKING = 6;           // ft/s along the path
constexpr float TOW_TRIAL = 3;         // seconds
constexpr float TOW_STILL_SPEED = 1;   // ft/s: held still
constexpr float TOW_STILL_SECONDS = 2;
// A robot standing nose up against a slope it cannot climb, throttle
// open, this long walks back down it, turning toward its point. One that
// stands so further from its path than a gain counts is in a hollow
// beside the course, whose sides it would climb again and again; one just
// let go by the tow did not make it out; and one that stands so again
// without a gain since it walked back would only climb the same slope
// again: each is pulled at once.
constexpr float CLIMB_NOSE = 0.1f;     // the frame's forward axis's rise (sine)
constexpr float CLIMB_SPEED = 3;       // ft/s: not climbing
constexpr float CLIMB_SECONDS = 2;
constexpr float CLIMB_TOW_SECONDS = 0.4f;  // off its path, just let go, or again
constexpr float CLIMB_BACK_SECONDS = 2;

float uniform(float a, float b) {
  return a + (b - a) * (float)((double)mt_next() * (1.0 / 4294967296.0));
}

float seconds(int ticks) { return (float)ticks * TICK_SECONDS; }

LinePoint* path_points(Bike* bike) { return (LinePoint*)bike->robot_path.items; }

float xz_distance(const LinePoint& a, float x, float z) {
  return std::sqrt((a.x - x) * (a.x - x) + (a.z - z) * (a.z - z));
}

float distance3(const LinePoint& a, const LinePoint& b) {
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

int used_slots(const LineSlot* slots) {
  int n = 0;
  for (int i = 0; i < LINE_SLOTS; i++) n += slots[i].count > 0;
  return n;
}

// Where the frame stands along the path: its x-z projection on the
// nearest leg about the point it heads for, in ft from the path's first
// point; its direction there into dir (x, z) and its x-z distance from
// the frame into off. 0 without a path.
float path_along(const Bike* bike, float dir[2] = nullptr, float* off = nullptr) {
  const int count = bike->robot_path.count;
  const LinePoint* path = (const LinePoint*)bike->robot_path.items;
  if (dir) dir[0] = dir[1] = 0;
  if (off) *off = HUGE_VALF;
  if (count < 2) return 0;
  const Vec3 p = body_position(bike->bodies[BODY_FRAME]);
  const int k = std::clamp(bike->robot.progress_index, 1, count - 1);
  const int first = std::max(k - ALONG_BEHIND, 1), last = std::min(k + ALONG_AHEAD, count - 1);
  float length = 0, best = HUGE_VALF, along = 0;
  for (int j = 1; j <= last; j++) {
    const float dx = path[j].x - path[j - 1].x, dz = path[j].z - path[j - 1].z;
    const float l = std::sqrt(dx * dx + dz * dz);
    if (j >= first) {
      const float q = (p.x - path[j - 1].x) * dx + (p.z - path[j - 1].z) * dz;
      const float t = l > 0 ? clampf(q / (l * l), 0, 1) : 0;
      const float ex = path[j - 1].x + t * dx - p.x, ez = path[j - 1].z + t * dz - p.z;
      const float d = ex * ex + ez * ez;
      if (d < best) {
        best = d, along = length + t * l;
        if (dir && l > 0) dir[0] = dx / l, dir[1] = dz / l;
      }
    }
    length += l;
  }
  if (off) *off = std::sqrt(best);
  return along;
}

// The length of the path's first n legs.
float path_length(const Bike* bike, int n) {
  const LinePoint* path = (const LinePoint*)bike->robot_path.items;
  float length = 0;
  for (int j = 1; j <= n && j < bike->robot_path.count; j++)
    length += std::hypot(path[j].x - path[j - 1].x, path[j].z - path[j - 1].z);
  return length;
}

// Real progress: the robot 20 ft further along its path than ever; the
// clock never runs back past where the race start set it.
void note_gain(Bike* bike) {
  RobotState& robot = bike->robot;
  if (bike->robot_path.count < 2) return;
  float off;
  const float along = path_along(bike, nullptr, &off);
  if (along <= robot.best_along + GAIN || off > GAIN_OFF) return;
  robot.best_along = along;
  robot.gain_tick = std::max(robot.gain_tick, g_tick);
}

// Step 2: the point the robot heads for moves on once it is within reach,
// unless the path there doubles back against the bike's heading. A robot
// beside its path steps it on while it creeps: the recovery's tow and new
// start wait on real progress instead (note_gain).
void advance_progress(Bike* bike) {
  RobotState& robot = bike->robot;
  const int count = bike->robot_path.count, k = robot.progress_index;
  if (k < 0 || k >= count) return;
  const LinePoint* path = path_points(bike);
  dBodyID frame = bike->bodies[BODY_FRAME];
  Vec3 p = body_position(frame), f = body_axis(frame, 2) * -1.0f;
  const float reach = robot.recovery_count == 3 ? RECOVERY_REACH : REACH;
  const float d = xz_distance(path[k], p.x, p.z);
  if (d > reach) return;
  if (d > 4 && k > 0) {
    float sx = path[k].x - path[k - 1].x, sz = path[k].z - path[k - 1].z;
    if (sx * sx + sz * sz > 1 && sx * f.x + sz * f.z < 0) return;
  }
  robot.progress_index++;
  robot.progress_tick = g_tick;
  // Towed, it stays in recovery until it rides on by itself.
  if (robot.recovery_count > 0 && robot.tow == 0) robot.recovery_count--;
  if (robot.progress_index >= count) {
    bike->robot_path.count = 0;
    robot.progress_index = 0;
    robot.best_along = 0;
  }
}

// The robot's lead over the second rider at the last gate both crossed; 0
// unless it leads.
int lead_ticks(const Bike* bike) {
  if (g_standings_count <= 1) return 0;
  const Bike* mine = g_bikes[g_standings[0].slot];
  const Bike* second = g_bikes[g_standings[1].slot];
  if (mine != bike || !second) return 0;
  int g = g_standings[1].gates_passed - 1;
  int theirs = bike_get_gate_tick(second, g), ours = bike_get_gate_tick(bike, g);
  if (theirs <= 0 || ours <= 0 || theirs - ours <= 0) return 0;
  return theirs - ours;
}

// The speed-weighted fit of a line's start onto the end of the path.
float line_match(const Bike* bike, const LineSlot& line) {
  const int count = bike->robot_path.count;
  const LinePoint* path = (const LinePoint*)bike->robot_path.items;
  if (line.count <= 0) return 0;
  if (count < 3) {
    Vec3 p = body_position(bike->bodies[BODY_FRAME]);
    LinePoint frame = {p.x, p.y, p.z, 0, 0};
    float w = clampf((100 - distance3(frame, line.points[0])) / 96, 0, 1);
    return 10 * w * w * w;
  }
  if (line.count < 2) return 0;
  const LinePoint& last = path[count - 1];
  LinePoint centre;
  lines_circle_center(&centre, &path[count - 3], &path[count - 2], &last);
  const double r = lines_xz_distance(last, centre);
  const double d0 = lines_xz_distance(line.points[0], centre);
  const double d1 = lines_xz_distance(line.points[1], centre);
  const double speed0 = std::fabs((double)line.points[0].speed);
  const double a = std::clamp((speed0 + 15 - std::fabs((double)last.speed)) / 5, 0.0, 1.0);
  const double b = std::clamp((5 - std::fabs(r - d0)) / 3.5, 0.0, 1.0);
  const double c = std::clamp((3 - std::fabs(d1 - d0)) / 2, 0.0, 1.0);
  const double bc = b * c;
  return (float)(a * bc * bc * bc);
}

// Step 3: the next segment's line picked and spliced on.
void pick_line(Bike* bike, int personality) {
  RobotState& robot = bike->robot;
  const int segment = robot.next_segment;
  LineSlot* slots = lines_segment(segment);
  LinePickValues values;
  const int mode = autopilot_pick_mode(bike, personality);
  const int winner = autopilot_pick_slot(bike, mode, &values);
  LineSlot& line = slots[winner];
  if (g_debug_level >= 1)
    orba_log("auto pilot: picking %d score = %f match = %f last_picked = %f\n", winner,
             (double)values.score[winner], (double)values.match[winner],
             (double)seconds(g_tick - line.tick_last_picked));
  line.tick_last_picked = g_tick;
  if (line.count <= 0) return;
  const LinePoint& end = line.points[line.count - 1];
  for (int i = 0; i < LINE_SLOTS; i++) {
    const LineSlot& other = slots[i];
    if (i == winner || other.count <= 0) continue;
    const LinePoint& e = other.points[other.count - 1];
    float dx = e.x - end.x, dy = e.y - end.y, dz = e.z - end.z;
    if (dx * dx + dy * dy + dz * dz < 9) slots[i].tick_last_picked = g_tick;
  }
  robot.line_ids[segment & 3] = line.id;
  robot.next_segment++;
  autopilot_splice(bike, &line);
  if (segment != 0) return;
  // The first splice of the race: head for the first point clear of the
  // grid, and count the no-progress timers from the drop.
  const LinePoint* path = path_points(bike);
  const int count = bike->robot_path.count;
  int k = 1;
  while (k < count && distance3(path[k], path[0]) <= 10) k++;
  robot.progress_index = k;
  robot.progress_tick = robot.gain_tick = std::max(g_tick, g_start_tick);
  robot.best_along = path_along(bike);
}

void set_all(Bike* bike, float throttle, float clutch, float brakes, float steer, float sit_dab) {
  bike_set_throttle(bike, throttle);
  bike_set_clutch(bike, clutch);
  bike_set_front_brake(bike, brakes);
  bike_set_rear_brake(bike, brakes);
  bike_set_steer(bike, steer);
  bike_set_sit_dab(bike, sit_dab);
}

int start_gear(const Bike* bike) { return bike->model.gear_ratios[1] > 0 ? 1 : 0; }

// Step 6: blips behind the gate, the rev up before the drop, the reaction
// and the launch. 1 when the call held or launched the bike.
int start_sequence(Bike* bike, int personality) {
  const float now = seconds(g_tick), start = seconds(g_start_tick);
  const float prestart = seconds(g_prestart_ticks);
  float& r = bike->robot.start_timer;
  const bool crashed = bike->crash_timer > 0;
  const float open = crashed ? 0 : 1;
  if (r == 0) r = uniform(0, 2);
  if (now < prestart) {
    if (r >= 0) {
      if (now < r) {
        autopilot_hold(bike, 0);
        return 1;
      }
      r = -(now + 0.25f + uniform(0, 0.5f));
    }
    if (now < -r) {
      autopilot_hold(bike, open);
      return 1;
    }
    r = std::fmin(now + 2 + uniform(0, 0.5f), prestart);
    autopilot_hold(bike, 0);
    return 1;
  }
  if (r <= prestart) r = prestart + 0.125f + uniform(0, 0.375f);
  if (r < start) {
    if (now < r) {
      autopilot_hold(bike, 0);
      return 1;
    }
    const Personality& who = g_personalities[personality];
    r = start + who.reaction_min + uniform(0, 1) * (who.reaction_max - who.reaction_min);
  }
  if (now < r) {
    autopilot_hold(bike, open);
    return 1;
  }
  if (now < r + 2) {
    autopilot_launch(bike, now - r);
    return 1;
  }
  return 0;
}

// The best totals of the picks made within one tick, by mode and first
// segment, while the lines stay as they were (g_lines_changes).
struct TotalsMemo {
  int mode, first;
  unsigned changes;
  int64_t totals[LINE_SLOTS];
};
constexpr int TOTALS_MEMO_SIZE = 8;
TotalsMemo g_totals_memo[TOTALS_MEMO_SIZE];
int g_totals_memo_count = 0, g_totals_memo_next = 0;
bool g_tick_open = false;

void line_totals(int mode, int first, int64_t totals[LINE_SLOTS]) {
  if (!g_tick_open) {
    autopilot_line_totals(mode, first, CHAIN_SEGMENTS, totals);
    return;
  }
  for (int i = 0; i < g_totals_memo_count; i++) {
    const TotalsMemo& m = g_totals_memo[i];
    if (m.mode == mode && m.first == first && m.changes == g_lines_changes) {
      memcpy(totals, m.totals, sizeof m.totals);
      return;
    }
  }
  autopilot_line_totals(mode, first, CHAIN_SEGMENTS, totals);
  TotalsMemo& m = g_totals_memo[g_totals_memo_next];
  g_totals_memo_next = (g_totals_memo_next + 1) % TOTALS_MEMO_SIZE;
  if (g_totals_memo_count < TOTALS_MEMO_SIZE) g_totals_memo_count++;
  m.mode = mode, m.first = first, m.changes = g_lines_changes;
  memcpy(m.totals, totals, sizeof m.totals);
}

// The lines by their rest, cheapest first, without those from which no
// chain goes on; how many.
int by_rest(const double rest[LINE_SLOTS], int order[LINE_SLOTS]) {
  int ways = 0;
  for (int y = 0; y < LINE_SLOTS; y++)
    if (rest[y] < HUGE_VAL) order[ways++] = y;
  std::sort(order, order + ways, [&](int a, int b) { return rest[a] < rest[b]; });
  return ways;
}

// The first of the ordered lines of segment after that end links into
// (linked 1) or does not (linked 0); -1 none. In rest order, the first
// found is the cheapest way on, so most searches stop at once.
int first_link(const LineEnd& end, const LineSlot* after, const int* order, int ways, int linked) {
  for (int i = 0; i < ways; i++)
    if (lines_link_from(&end, &after[order[i]]) == linked) return order[i];
  return -1;
}

}  // namespace

void autopilot_hold(Bike* bike, float throttle) {
  const bool crashed = bike->crash_timer > 0;
  bike->flags &= (uint8_t)~BIKE_FLAG_AUTO_SHIFT;
  bike_set_gear(bike, start_gear(bike));
  set_all(bike, crashed ? 0 : throttle, 0, 1, 0, crashed ? 0 : 1);
}

void autopilot_launch(Bike* bike, float t) {
  const bool crashed = bike->crash_timer > 0;
  float c = 4 * t;
  if (c >= 0.75f) {
    bike->flags |= BIKE_FLAG_AUTO_SHIFT;
    c = std::fmin(c, 1.0f);
  } else {
    if (c < 0) c = 0;
    bike->flags &= (uint8_t)~BIKE_FLAG_AUTO_SHIFT;
    bike_set_gear(bike, start_gear(bike));
  }
  set_all(bike, crashed ? 0 : 1, c, 0, 0, crashed ? 0 : 1 - c);
}

int autopilot_pick_mode(const Bike* bike, int personality) {
  const Personality& who = g_personalities[personality];
  return who.gap_seconds >= seconds(lead_ticks(bike)) ? who.near_mode : who.far_mode;
}

void autopilot_line_totals(int mode, int first, int segments, int64_t totals[LINE_SLOTS]) {
  // rest[y]: the cheapest that line y of segment first + k adds on the way
  // to the range's end, its own cost included; 0 past the end, HUGE_VAL
  // where no chain goes on. Sums of whole ticks stay exact in doubles.
  double rest[LINE_SLOTS], earlier[LINE_SLOTS];
  std::fill(rest, rest + LINE_SLOTS, 0.0);
  // A line that no line links into holds the missing link's cost for every
  // start line: those chains begin again there.
  double restart = HUGE_VAL;
  const double no_link = (double)LINE_COST_NO_LINK;
  int order[LINE_SLOTS];
  for (int k = segments - 1; k >= 1; k--) {
    const LineSlot* here = lines_segment(first + k);
    const LineSlot* after = lines_segment(first + k + 1);
    const int ways = by_rest(rest, order);
    LineEnd ends[LINE_SLOTS];
    bool into[LINE_SLOTS] = {};
    for (int m = 0; m < LINE_SLOTS; m++) {
      lines_line_end(&here[m], &ends[m]);
      const int y = first_link(ends[m], after, order, ways, 1);
      earlier[m] = y < 0 ? HUGE_VAL : (double)lines_mode_cost(&here[m], mode) + rest[y];
      if (y >= 0) into[y] = true;
    }
    for (int i = 0; i < ways; i++) {
      const int y = order[i];
      for (int m = 0; m < LINE_SLOTS && !into[y]; m++) into[y] = lines_link_from(&ends[m], &after[y]);
      if (!into[y]) {
        restart = std::min(restart, no_link + rest[y]);
        break;
      }
    }
    memcpy(rest, earlier, sizeof rest);
  }
  const LineSlot* start = lines_segment(first);
  const LineSlot* after = lines_segment(first + 1);
  const int ways = by_rest(rest, order);
  for (int x = 0; x < LINE_SLOTS; x++) {
    LineEnd end;
    lines_line_end(&start[x], &end);
    const double cost = (double)lines_mode_cost(&start[x], mode);
    double best = restart;
    const int y = first_link(end, after, order, ways, 1);
    if (y >= 0) best = std::min(best, cost + rest[y]);
    // The way past a missing link: only where it can be the cheaper, since
    // it costs the missing link on top of the least rest.
    if (ways > 0 && (y < 0 || cost + rest[y] > no_link + rest[order[0]])) {
      const int past = first_link(end, after, order, ways, 0);
      if (past >= 0) best = std::min(best, no_link + rest[past]);
    }
    // Every chain ends somewhere, so best is a sum; the bound only keeps a
    // store without any chain well defined.
    totals[x] = best < 1e18 ? (int64_t)best : INT64_MAX / 4;
  }
}

void autopilot_splice(Bike* bike, const LineSlot* line) {
  RobotState& robot = bike->robot;
  GrowArray* path = &bike->robot_path;
  int k = robot.progress_index;
  if (k > KEEP_BEHIND) {
    const int drop = k - KEEP_BEHIND;
    const float dropped = path_length(bike, drop);
    robot.best_along -= dropped;
    robot.tow_until -= dropped;
    LinePoint* p = path_points(bike);
    memmove(p, p + drop, (size_t)(path->count - drop) * sizeof(LinePoint));
    path->count -= drop;
    k = KEEP_BEHIND;
    robot.progress_index = k;
  }
  if (line->count <= 0) return;
  if (path->count == 0)
    for (int i = 0; i < BLEND_POINTS; i++) grow_array_push(path, &line->points[0]);
  const int n = path->count;
  const int a = std::max(n - BLEND_POINTS, k);
  for (int i = 0; i < line->count; i++) grow_array_push(path, &line->points[i]);
  LinePoint* p = path_points(bike);
  if (p[a].speed < 0 || p[n].speed < 0) return;
  dBodyID frame = bike->bodies[BODY_FRAME];
  const float span = (float)(n - a);
  Vec3 s = a == 0 ? body_position(frame) : Vec3{p[a].x, p[a].y, p[a].z};
  Vec3 t0 = a == 0 ? body_axis(frame, 2) * (-7.5f * (float)n)
                   : Vec3{p[a].x - p[a - 1].x, p[a].y - p[a - 1].y, p[a].z - p[a - 1].z} * span;
  Vec3 e = {p[n].x, p[n].y, p[n].z};
  Vec3 t1 = line->count > 1
                ? Vec3{p[n + 1].x - p[n].x, p[n + 1].y - p[n].y, p[n + 1].z - p[n].z} * span
                : Vec3{0, 0, 0};
  const Vec3 c2 = (e - s) * 3 - t0 * 2 - t1, c3 = (s - e) * 2 + t0 + t1;
  const float speed_a = p[a].speed, speed_n = p[n].speed, lean_a = p[a].lean, lean_n = p[n].lean;
  for (int j = a + 1; j < n; j++) {
    const float t = (float)(j - a) / span;
    const Vec3 q = s + t0 * t + c2 * (t * t) + c3 * (t * t * t);
    p[j].x = q.x, p[j].y = q.y, p[j].z = q.z;
    p[j].speed = std::fmin(p[j].speed, speed_a + (speed_n - speed_a) * t);
    p[j].lean = lean_a + (lean_n - lean_a) * t;
  }
}

namespace {

int slot_of(const Bike* bike) {
  for (int slot = 0; slot < RIDER_SLOTS; slot++)
    if (g_bikes[slot] == bike) return slot;
  return -1;
}

// A wheel at the other's wheel, or a frame at its frame; a wheel and a
// frame only wedged into each other.
bool caught_at(const Bike* bike, int body, const Bike* other) {
  for (int theirs : {BODY_FRONT_WHEEL, BODY_REAR_WHEEL, BODY_FRAME}) {
    const bool mixed = (body == BODY_FRAME) != (theirs == BODY_FRAME);
    const float d = length(body_position(bike->bodies[body]) - body_position(other->bodies[theirs]));
    if (d < (mixed ? WEDGE_REACH : BLOCK_REACH)) return true;
  }
  return false;
}

bool wheel_or_frame(int body) {
  return body == BODY_FRONT_WHEEL || body == BODY_REAR_WHEEL || body == BODY_FRAME;
}

// A rider, fork or swingarm of one bike in among the other's parts: two
// bikes so caught move as one at a walk, in recovery and in tow alike.
bool entangled(const Bike* bike, const Bike* other) {
  const Vec3 apart =
      body_position(bike->bodies[BODY_FRAME]) - body_position(other->bodies[BODY_FRAME]);
  if (length(apart) > TANGLE_NEAR) return false;
  for (int mine = 0; mine < BODY_COUNT; mine++)
    for (int theirs = 0; theirs < BODY_COUNT; theirs++) {
      if (wheel_or_frame(mine) && wheel_or_frame(theirs)) continue;
      const Vec3 d = body_position(bike->bodies[mine]) - body_position(other->bodies[theirs]);
      if (length(d) < TANGLE_REACH) return true;
    }
  return false;
}

// The other bike with any of its wheels or its frame at any of this one's
// (hooked wheel in wheel, tangled side by side, a wheel wedged into the
// other's frame, or one on the other), or a rider, fork or swingarm in
// among its parts, touched within the last second, when this bike is the
// one to give way: the one whose front wheel is caught (a front wheel
// hooked into the rear wheel ahead backs out of it), and where both or
// neither are, the later slot of the two. Backing off together, two bikes
// leaning on each other walk back as one. Null without one.
const Bike* nose_to_nose(const Bike* bike) {
  if (bike->last_bike_contact_tick < 0 || g_tick - bike->last_bike_contact_tick > TICK_RATE)
    return nullptr;
  const int mine = slot_of(bike);
  for (int slot = 0; slot < RIDER_SLOTS; slot++) {
    const Bike* other = g_bikes[slot];
    if (!other || other == bike) continue;
    const bool my_front = caught_at(bike, BODY_FRONT_WHEEL, other);
    const bool their_front = caught_at(other, BODY_FRONT_WHEEL, bike);
    if (my_front != their_front) {
      if (my_front) return other;
      continue;
    }
    if (slot < mine && (my_front || caught_at(bike, BODY_REAR_WHEEL, other) ||
                        caught_at(bike, BODY_FRAME, other) || entangled(bike, other)))
      return other;
  }
  return nullptr;
}

// A bike lying on its side: fallen, whether or not the fall was a crash.
bool lying(const Bike* bike) {
  return bike->crash_timer > 0 || std::fabs(bike_lean_angle(bike->bodies[BODY_FRAME])) > LYING_LEAN;
}

// The fallen rider (crash timer running, or his bike lying on its side)
// whose bike or body this bike, touched within the last second, has a
// wheel or its frame at; null without one.
const Bike* fallen_beside(const Bike* bike) {
  if (bike->last_bike_contact_tick < 0 || g_tick - bike->last_bike_contact_tick > TICK_RATE)
    return nullptr;
  for (int slot = 0; slot < RIDER_SLOTS; slot++) {
    const Bike* other = g_bikes[slot];
    if (!other || other == bike || !lying(other)) continue;
    for (int mine : {BODY_FRONT_WHEEL, BODY_REAR_WHEEL, BODY_FRAME})
      for (int theirs : {BODY_FRONT_WHEEL, BODY_REAR_WHEEL, BODY_FRAME, BODY_RIDER})
        if (length(body_position(bike->bodies[mine]) - body_position(other->bodies[theirs])) <
            FALLEN_REACH)
          return other;
  }
  return nullptr;
}

// Whether a wheel or the frame of the bike it walks back off, still in the
// race, is within reach of one of its own.
bool still_meets(const Bike* bike) {
  const Bike* other = bike->robot.back_off_from;
  if (!other || slot_of(other) < 0) return false;
  for (int mine : {BODY_FRONT_WHEEL, BODY_REAR_WHEEL, BODY_FRAME})
    if (caught_at(bike, mine, other)) return true;
  return false;
}

}  // namespace

int autopilot_nearest_reachable(const Bike* bike) {
  const int count = bike->robot_path.count;
  const LinePoint* path = (const LinePoint*)bike->robot_path.items;
  const Vec3 p = body_position(bike->bodies[BODY_FRAME]);
  int nearest = -1;
  double best = HUGE_VAL;
  for (int j = std::max(bike->robot.progress_index, 0); j < count; j++) {
    if (path[j].speed < 0) continue;
    const double dx = (double)path[j].x - p.x, dz = (double)path[j].z - p.z;
    const double d = std::sqrt(dx * dx + dz * dz);
    if ((double)path[j].y - p.y > REACH_RISE + REACH_GRADE * d || d >= best) continue;
    best = d;
    nearest = j;
  }
  return nearest;
}

namespace {

// Whether point j is where the line takes off, and the front wheel is
// past it along the line.
bool past_take_off(const LinePoint* path, int j, const Vec3& w) {
  return path[j].speed >= 0 && path[j + 1].speed < 0 &&
         (w.x - path[j].x) * (path[j + 1].x - path[j].x) +
                 (w.z - path[j].z) * (path[j + 1].z - path[j].z) >
             0;
}

// The tow taken up from where the robot stands along its path.
void begin_tow(RobotState& robot, float along) {
  robot.tow = 1, robot.tow_tick = g_tick, robot.tow_until = along + TOW_STRETCH;
  robot.tow_still_tick = 0;
}

// A short walk back, off nothing but the ground it is stuck on.
void begin_walk_back(RobotState& robot) {
  robot.back_off_from = nullptr;
  robot.back_off_start = g_tick;
  robot.back_off_tick = g_tick + (int)(CLIMB_BACK_SECONDS * TICK_RATE);
}

// The tow of a robot that has got nowhere for a while: pulled onto its
// path and on along it, then let go to ride on; pulled on again if it
// does not. true while it has the bike.
bool towed(Bike* bike, int reachable, int k) {
  RobotState& robot = bike->robot;
  if (robot.tow == 0 && seconds(g_tick - robot.gain_tick) <= PULL_SECONDS) return false;
  // In tow it heads for the nearest point it can reach, the one the tow
  // pulls it on from. Measured about a point it has left far behind, it
  // would be off its path for good and never let go; let go heading for a
  // point the tow pulled it past, it would turn round for it, fail its
  // trial and be pulled on again, and again.
  if (robot.tow == 1 && reachable > robot.progress_index) {
    robot.progress_index = reachable;
    robot.progress_tick = g_tick;
  }
  dBodyID frame = bike->bodies[BODY_FRAME];
  float dir[2], off;
  const float along = path_along(bike, dir, &off);
  const Vec3 vel = body_velocity(frame);
  const bool riding_on = vel.x * dir[0] + vel.z * dir[1] > WALKING;
  // Not in tow, or let go on trial: one riding on along its path, if
  // beside it, is on its own; one let go is given the trial to.
  if (robot.tow != 1) {
    if (riding_on) {
      robot.tow = 0;
      return false;
    }
    if (robot.tow == 2 && seconds(g_tick - robot.tow_tick) <= TOW_TRIAL) return false;
    begin_tow(robot, along);
  }
  const Vec3 f = body_axis(frame, 2) * -1.0f;
  const float flat = std::hypot(f.x, f.z);
  const bool heading = flat > 0 && (f.x * dir[0] + f.z * dir[1]) / flat > ON_HEADING &&
                       f.y <= TOW_NOSE;
  if (along >= robot.tow_until && off <= GAIN_OFF && heading && bike->crash_timer <= 0) {
    robot.tow = 2, robot.tow_tick = g_tick;
    return false;
  }
  // A fallen rider's crash runs out only once he lies still: dragged on,
  // he would stay fallen, and in tow, for good.
  if (bike->crash_timer > 0) {
    set_all(bike, 0, 0, 0, 0, 0);
    return true;
  }
  // Held still, its front wheel against a hay bale or under one, it would
  // stand there for good: it walks back a little, then is pulled again.
  if (length(vel) >= TOW_STILL_SPEED) {
    robot.tow_still_tick = 0;
  } else if (robot.tow_still_tick == 0) {
    robot.tow_still_tick = g_tick;
  } else if (seconds(g_tick - robot.tow_still_tick) > TOW_STILL_SECONDS) {
    robot.tow_still_tick = 0;
    begin_walk_back(robot);
  }
  // Toward a point some way ahead of the front wheel, from the nearest it
  // can reach on: pulled onto a point, the bike would only be stopped there.
  // Nor is a take-off the wheel is already past: on the table beyond it,
  // the take-off is still the nearest point the bike can reach, and the
  // pull would turn back to it each time the wheel drew away from it toward
  // the landing, holding the bike still between the two.
  const int count = bike->robot_path.count;
  const LinePoint* path = path_points(bike);
  dBodyID front = bike->bodies[BODY_FRONT_WHEEL];
  const Vec3 w = body_position(front);
  int j = reachable >= 0 ? reachable : k;
  while (j + 1 < count &&
         (xz_distance(path[j], w.x, w.z) < TOW_LEAD || past_take_off(path, j, w))) {
    j++;
    // Over a jump, on to where its line lands: held at the take-off, it
    // would stand there, short of where the tow lets go, until the new start.
    while (j + 1 < count && path[j].speed < 0) j++;
  }
  const Vec3 d = Vec3{path[j].x, path[j].y, path[j].z} - w;
  const float l = length(d);
  bike_push_toward_velocity(front, 2000, l > 0 ? d * (5 / l) : Vec3{0, 0, 0});
  dBodyAddForce(frame, 0, 16 * bike->total_mass, 0);
  dJointID steering = bike->joints[JOINT_STEERING];
  const float angle = (float)dJointGetHingeAngle(steering);
  const float rate = (float)dJointGetHingeAngleRate(steering);
  set_all(bike, 0, 0, 0, clampf(-(angle + rate) * 0.25f, -1, 1), 1);
  return true;
}

// A robot standing nose up against a slope it does not climb, throttle
// open, for a while walks back down it, the bars turning it toward its
// point, instead of holding the throttle against it.
void climb_watch(Bike* bike, float v) {
  RobotState& robot = bike->robot;
  dBodyID frame = bike->bodies[BODY_FRAME];
  const bool stalled = bike->crash_timer <= 0 && -body_axis(frame, 2).y > CLIMB_NOSE &&
                       v < CLIMB_SPEED && bike->controls.throttle > 0.5f;
  if (!stalled) {
    robot.climb_tick = 0;
  } else if (robot.climb_tick == 0) {
    robot.climb_tick = g_tick;
  } else {
    const float stood = seconds(g_tick - robot.climb_tick);
    if (stood <= CLIMB_TOW_SECONDS) return;
    float off;
    const float along = path_along(bike, nullptr, &off);
    if (off > GAIN_OFF || robot.tow == 2 || robot.climb_back_tick > robot.gain_tick) {
      robot.climb_tick = 0;
      begin_tow(robot, along);
      return;
    }
    if (stood <= CLIMB_SECONDS) return;
    robot.climb_tick = 0;
    robot.climb_back_tick = g_tick;
    begin_walk_back(robot);
  }
}

}  // namespace

// The recovery of a robot that has got nowhere for 3 s, in the order it
// escalates. It rides slowly toward the point it heads for, turning round
// at a walk when that lies behind it. Stopped without a gain against a
// fallen rider for 2 s (his crash running, or his bike on its side), or
// against another bike for 8 s (its own front wheel caught, into a rear
// wheel included, a wheel wedged into a frame, or a rider, fork or
// swingarm caught in among the other's parts), or caught so for 8 s while
// the two creep on together, it walks back off that bike, through it.
// Stood nose up against a slope it does not climb, it walks back down it;
// off its path, just let go by the tow, or stood against it again without
// a gain since it walked back, it is taken in tow at once instead. Without
// a gain (20 ft further along its path than ever; creeping beside the path
// is none) for 19 s it is towed onto its path and on along it, over a jump
// to where its line lands, a fallen rider first left to lie still until he
// is seated, walked back a little whenever the tow holds it still (a wheel
// against a hay bale), heading meanwhile for the nearest point it can
// reach, and let go near its path heading along it, to head for the points
// from there; after 40 s it takes up its path at the nearest point ahead
// it can reach.
//
// A stuck robot is taken to the nearest point of its path that it can
// reach, from the one it heads for on, not to the point its tick gives:
// that one can lie hundreds of feet away across the infield, and towing
// it there dragged a robot for minutes.
void autopilot_recover(Bike* bike) {
  RobotState& robot = bike->robot;
  const int count = bike->robot_path.count;
  const LinePoint* path = path_points(bike);
  const int reachable = autopilot_nearest_reachable(bike);
  if (seconds(g_tick - robot.gain_tick) > RESYNC_SECONDS) {
    robot.recovery_count = 3;
    if (reachable >= 0) robot.progress_index = reachable;
    robot.progress_tick = robot.gain_tick = g_tick;
    robot.best_along = path_along(bike);
  }
  const int k = std::min(std::max(robot.progress_index, 0), count - 1);
  const int from = (int)autopilot_path_progress(bike);
  int jump = -1;
  for (int i = from; i < from + 20 && i + 1 < count && jump < 0; i++)
    if (path[i].speed < 0 && path[i + 1].speed < 0) jump = i;
  dBodyID frame = bike->bodies[BODY_FRAME];
  const bool crashed = bike->crash_timer > 0;
  const LinePoint& q_point = path[k];
  const Vec3 q = {q_point.x, q_point.y, q_point.z};
  const float v = length(body_velocity(frame));
  const Vec3 local = body_vector_from_world(frame, q - body_position(frame));
  const float no_gain = seconds(g_tick - robot.gain_tick);
  // Caught on another bike all along, the two creep on as one and make
  // gains together: that wait is on the catch, not on a gain.
  const Bike* caught = crashed ? nullptr : nose_to_nose(bike);
  if (!caught)
    robot.caught_tick = 0;
  else if (robot.caught_tick == 0)
    robot.caught_tick = g_tick;
  const bool held = caught && seconds(g_tick - robot.caught_tick) > BLOCK_SECONDS;
  if (!crashed && v < BLOCK_SPEED && (no_gain > FALLEN_SECONDS || held) &&
      seconds(g_tick - robot.back_off_tick) > BACK_OFF_REST) {
    const Bike* other = no_gain > BLOCK_SECONDS || held ? caught : nullptr;
    // Lying on its side itself, it could not walk back.
    if (!other && !lying(bike)) other = fallen_beside(bike);
    if (other) {
      robot.caught_tick = 0;
      robot.back_off_from = other;
      robot.back_off_start = g_tick;
      robot.back_off_tick = g_tick + (int)(BACK_OFF_SECONDS * TICK_RATE);
    }
  }
  // It walks on until clear of the other bike: collisions between the two
  // come back only then, not with their tyres pressed through each other.
  if (robot.back_off_tick == g_tick + 1 &&
      seconds(g_tick - robot.back_off_start) < BACK_OFF_LONGEST && still_meets(bike))
    robot.back_off_tick++;
  if (!crashed && robot.back_off_tick > g_tick) {
    // Walking back, the bars turn the bike toward the point it heads for.
    const float off = std::atan2(local.x, std::fmax(-local.z, 0.01f));
    set_all(bike, 0, 0, 0, clampf(off * 2, -1, 1), 1);
    bike_set_back_up(bike, 1);
    return;
  }
  if (towed(bike, reachable, k)) return;
  const float lean = bike_lean_angle(frame);
  const float wz = body_vector_from_world(frame, body_angular_velocity(frame)).z;
  float g = 0.5f, target = 15;
  if (v >= 10 && v < 20) {
    g = 0.5f * (1.0f / 3 + (v - 10) / 15);
  } else if (v < 10) {
    bike_set_sit_dab(bike, 1);
    g = 1.0f / 6;
    target = std::fabs(lean) > 1.0f / 6 ? 5.0f : 15.0f;
  }
  float aim;
  const float side = std::fabs(local.x), ahead = -local.z;
  if (local.x == 0 && local.z == 0)
    aim = 0;
  else if (side > ahead && ahead < 0 && side < -ahead && robot.wanted_lean != 0)
    // A point behind: the turn once begun is kept, or the bike weaves
    // straight on, away from it, as the point crosses from side to side.
    aim = robot.wanted_lean > 0 ? g : -g;
  else if (side > ahead)
    aim = local.x >= 0 ? -g : g;
  else
    aim = clampf(local.x * 0.5f / local.z, -g, g);
  if (ahead < 4 * side || (jump >= 0 && jump < from + 8)) robot.recovery_count = 3;
  // Facing away from its point, it turns round at a walk: at riding pace
  // the turn is a loop of 20 ft and more, which in a hollow beside the
  // course runs into its sides.
  if (ahead < 0) target = 5;
  robot.target_speed = target;
  robot.wanted_lean = aim;
  const float want = clampf((aim - lean) * 4, -4, 4);
  bike_set_steer(bike, clampf((wz - want) * 2, -1, 1));
  autopilot_throttle(bike, v, target);
  climb_watch(bike, v);
}

int autopilot_pick_slot(const Bike* bike, int mode, LinePickValues* values) {
  const int segment = bike->robot.next_segment;
  const LineSlot* slots = lines_segment(segment);
  int64_t totals[LINE_SLOTS];
  line_totals(mode, segment, totals);
  int64_t best_all = -1;
  for (int i = 0; i < LINE_SLOTS; i++)
    if (slots[i].count > 0 && (best_all < 0 || totals[i] < best_all)) best_all = totals[i];
  const int segments = gate_segment_count();
  const int plan = g_line_plan && mode >= 0 && mode < 3
                       ? g_line_plan[(size_t)mode * segments + lines_stored_segment(segment)]
                       : 0;
  const float race_time = seconds(g_tick);
  const float bonus = clampf((race_time - 40) * 0.05f, 0, 1);
  int winner = 0;
  float best = 0;
  for (int i = 0; i < LINE_SLOTS; i++) {
    const LineSlot& line = slots[i];
    float s = totals[i] > 0 ? (float)((double)best_all / (double)totals[i]) : 1;
    if (mode < 3 && plan != 0 && line.id == plan) s += bonus * (1 - s);
    if (segment == 0) s = 0.2f * s + 0.8f;
    const float m = line_match(bike, line);
    const float recency = clampf(seconds(g_tick - line.tick_last_picked) / 3, 0, 1);
    const float value = s * recency + m;
    if (values) {
      values->score[i] = s;
      values->match[i] = m;
      values->value[i] = value;
    }
    if (value > best) {
      best = value;
      winner = i;
    }
  }
  return winner;
}

void autopilot_step_as(Bike* bike, int personality) {
  RobotState& robot = bike->robot;
  bike->flags |= ROBOT_ASSISTS;
  bike_set_back_up(bike, 0);
  advance_progress(bike);
  note_gain(bike);
  const LineSlot* next = lines_segment(robot.next_segment);
  if (robot.progress_index >= bike->robot_path.count - PICK_AHEAD && g_line_store &&
      !bike->finished && lines_stored_segment(robot.next_segment) < gate_segment_count() && next &&
      used_slots(next) > 0)
    pick_line(bike, personality);
  if (robot.progress_index >= bike->robot_path.count) {
    set_all(bike, 0, 0, 1, 0, 1);
    return;
  }
  if (seconds(g_tick) < seconds(g_start_tick) + START_SECONDS && start_sequence(bike, personality))
    return;
  if (robot.recovery_count != 0)
    autopilot_recover(bike);
  else
    autopilot_drive(bike);
}

void autopilot_tick_begin() {
  autopilot_footprints_begin();
  g_tick_open = true;
  g_totals_memo_count = g_totals_memo_next = 0;
}

void autopilot_tick_end() {
  autopilot_footprints_end();
  g_tick_open = false;
  g_totals_memo_count = g_totals_memo_next = 0;
}

void autopilot_step(Bike* bike) {
  const int personality = bike->robot.personality;
  if (personality <= 0 || personality >= PERSONALITY_COUNT) return;
  autopilot_step_as(bike, personality);
}
