#include "tools/ride/learn.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "tools/mkdata/kit/kit.h"
#include "bike/bike.h"
#include "race/autopilot/autopilot.h"
#include "race/autopilot/lines.h"
#include "race/race.h"
#include "race/timing.h"
#include "tools/ride/ride.h"

namespace {

constexpr int GATE_STRIDE = 7;         // learners' gates step so across the pad
constexpr int SECONDS_PER_LAP = 400;  // a race that takes longer stops there
constexpr int TESTER = 4;
constexpr int RACERS[3] = {1, 2, 3};  // hawk, lynx, wolf in turn

// The personality each learner's slot rides as this race; 0 no learner.
int g_learner_as[RIDER_SLOTS];

void steer_learners(int) {
  for (int slot = 0; slot < RIDER_SLOTS; slot++)
    if (g_learner_as[slot] && g_bikes[slot] && g_rider_kind[slot] == RIDER_LOCAL)
      autopilot_step_as(g_bikes[slot], g_learner_as[slot]);
}

// The store's lines of every segment as they were read.
void keep_seed(LearnRun* run) {
  run->seed_lines.assign((size_t)gate_segment_count(), {});
  for (int s = 0; s < gate_segment_count(); s++) {
    const LineSlot* slots = lines_segment(s);
    for (int k = 0; slots && k < LINE_SLOTS; k++)
      if (slots[k].count > 0)
        run->seed_lines[(size_t)s].emplace_back(slots[k].points, slots[k].points + slots[k].count);
  }
}

int step_of(int gates) { return std::gcd(GATE_STRIDE, gates) == 1 ? GATE_STRIDE : 1; }

// Learners on gates (k x learners + i) x stride, robots on the run's robot
// gates or else the next free slots from 0: over the races the learners
// start from gate after gate.
void lay_out(LearnRun* run, int k, int layout[RIDER_SLOTS]) {
  const int gates = g_gates.start_gate_count > 0 ? g_gates.start_gate_count : RIDER_SLOTS;
  memset(g_learner_as, 0, sizeof g_learner_as);
  for (int i = 0; i < run->learners; i++) {
    int slot = (k * run->learners + i) * step_of(gates) % gates;
    while (layout[slot] != RIDE_SLOT_EMPTY) slot = (slot + 1) % RIDER_SLOTS;
    layout[slot] = RIDE_SLOT_LOCAL;
    const int n = k * run->learners + i;
    g_learner_as[slot] = run->racing_every > 0 && n % run->racing_every == run->racing_every - 1
                             ? RACERS[(n / run->racing_every) % 3]
                             : TESTER;
    if (std::find(run->gates_used.begin(), run->gates_used.end(), slot % gates) ==
        run->gates_used.end())
      run->gates_used.push_back(slot % gates);
  }
  for (int gate : run->robot_gates)
    if (gate >= 0 && gate < RIDER_SLOTS && layout[gate] == RIDE_SLOT_EMPTY)
      layout[gate] = RIDE_SLOT_ROBOT;
  if (!run->robot_gates.empty()) return;
  for (int i = 0, slot = 0; i < run->robots && slot < RIDER_SLOTS; slot++)
    if (layout[slot] == RIDE_SLOT_EMPTY) layout[slot] = RIDE_SLOT_ROBOT, i++;
}

LearnTally& tally_of(LearnRun* run, int slot) {
  return g_learner_as[slot] ? run->learner : run->robot;
}

bool same_points(const std::vector<LinePoint>& a, const LineSlot& b) {
  if ((int)a.size() != b.count) return false;
  return !memcmp(a.data(), b.points, sizeof(LinePoint) * a.size());
}

// The seed's lines of every segment that holds at least two learned lines
// are emptied.
void drop_replaced_seed(const LearnRun& run) {
  for (int s = 0; s < gate_segment_count(); s++) {
    LineSlot* slots = lines_segment(s);
    int learned = 0;
    for (int k = 0; slots && k < LINE_SLOTS; k++)
      learned += slots[k].count > 0 && !learn_is_seed_line(run, s, slots[k]);
    if (learned < 2) continue;
    for (int k = 0; k < LINE_SLOTS; k++)
      if (slots[k].count > 0 && learn_is_seed_line(run, s, slots[k])) line_slot_empty(&slots[k]);
  }
}

// A line that failed the robots (a fall, a missed gate, the line lost) in
// a third of their rides or more, over five rides at least, is emptied
// where its segment keeps a line they rode well: a robot picks a line by
// where it starts as much as by its record, so one kept would still take
// riders into the hollow it leads to.
bool rides_badly(const LineSlot& l) { return l.tested + l.fails >= 5 && 2 * l.fails >= l.tested; }

int drop_failing_lines() {
  int dropped = 0;
  for (int s = 0; s < gate_segment_count(); s++) {
    LineSlot* slots = lines_segment(s);
    bool kept = false;
    for (int k = 0; slots && k < LINE_SLOTS; k++)
      kept |= slots[k].count > 0 && slots[k].tested >= LEARN_TESTED && !rides_badly(slots[k]);
    if (!kept) continue;
    for (int k = 0; k < LINE_SLOTS; k++)
      if (slots[k].count > 0 && rides_badly(slots[k])) {
        line_slot_empty(&slots[k]);
        dropped++;
      }
  }
  return dropped;
}

// The checkpoints a rider left behind without crossing them.
void count_missed(LearnRun* run, const Bike* bike) {
  run->missed.resize((size_t)std::max(g_gates.checkpoint_count, 0));
  for (int n = 0; n < bike->gates_passed; n++) {
    const int entry = lap_sequence_entry(n) % GATE_NO_SWITCH_POINT;
    if (bike_get_gate_tick(bike, n) == -1 && entry >= 0 && entry < (int)run->missed.size())
      run->missed[(size_t)entry]++;
  }
}

// Every rider has crossed into segment s (never for s < 0).
bool all_reached(int s) {
  if (s < 0) return false;
  for (int slot = 0; slot < RIDER_SLOTS; slot++)
    if (g_bikes[slot] && lap_segment_index(g_bikes[slot]->gates_passed) < s) return false;
  return true;
}

}  // namespace

int learn_race(LearnRun* run, int k) {
  int layout[RIDER_SLOTS] = {};
  lay_out(run, k, layout);
  RideRace race;
  race.layout = layout;
  race.laps = run->laps;
  race.skill = run->skill;
  race.trace = 0;
  race.seed_tick = (run->race_seed * 7919 + k * 104729) % 1000000;
  // What ships is what was learned, so from the second race on the robots
  // ride and test the learned lines: statistics on a seed line would go
  // with it at the last write. The race start writes the store so.
  if (run->races > 0) {
    drop_replaced_seed(*run);
    run->dropped += drop_failing_lines();
  }
  if (!ride_race_start(race)) return 0;
  if (run->seed_lines.empty()) keep_seed(run);
  run->races++;
  run->robot_races += run->learners == 0;
  run->start_races += run->until_segment >= 0;
  ride_set_script_function(steer_learners);
  int crashed[RIDER_SLOTS] = {}, recovering[RIDER_SLOTS] = {};
  const int limit = g_tick + run->laps * SECONDS_PER_LAP * TICK_RATE;
  int sound = 1;
  while (!g_results_final && g_tick < limit && !all_reached(run->until_segment) &&
         (sound = ride_tick())) {
    run->ticks++;
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
      const Bike* bike = g_bikes[slot];
      if (!bike) continue;
      const int c = bike->crash_timer > 0, r = bike->robot.recovery_count != 0;
      if (c && !crashed[slot]) tally_of(run, slot).crashes++;
      if (r && !recovering[slot]) tally_of(run, slot).recoveries++;
      crashed[slot] = c, recovering[slot] = r;
    }
  }
  for (int slot = 0; slot < RIDER_SLOTS; slot++)
    if (g_bikes[slot]) {
      tally_of(run, slot).laps += lap_number(g_bikes[slot]);
      count_missed(run, g_bikes[slot]);
    }
  ride_set_script_function(nullptr);
  return sound;
}

void learn_set_start_race(LearnRun* run, int last) {
  std::vector<int> gates = run->gates_used;
  if (gates.empty()) gates.push_back(0);
  std::sort(gates.begin(), gates.end());
  run->learners = 0;
  run->robot_gates.clear();
  const size_t n = std::min(gates.size(), (size_t)LEARN_START_ROBOTS);
  for (size_t i = 0; i < n; i++) run->robot_gates.push_back(gates[i * gates.size() / n]);
  run->robots = (int)run->robot_gates.size();
  // A segment's rides count at the switch point that ends the next one.
  run->until_segment = last + 2;
}

std::vector<int> learn_untested_segments(int tested) {
  std::vector<int> out;
  for (int s = 0; s < gate_segment_count(); s++) {
    const LineSlot* slots = lines_segment(s);
    int most = 0;
    for (int k = 0; slots && k < LINE_SLOTS; k++)
      if (slots[k].count > 0) most = std::max(most, slots[k].tested);
    if (most < tested) out.push_back(s);
  }
  return out;
}

int learn_is_seed_line(const LearnRun& run, int segment, const LineSlot& slot) {
  if (segment < 0 || segment >= (int)run.seed_lines.size()) return 0;
  for (const std::vector<LinePoint>& seed : run.seed_lines[(size_t)segment])
    if (same_points(seed, slot)) return 1;
  return 0;
}

int learn_finish(LearnRun* run) {
  drop_replaced_seed(*run);
  run->dropped += drop_failing_lines();
  const int written = g_lines_loaded >= 0 && lines_write(g_lines_files[g_lines_loaded]);
  lines_plan_all();  // the plans of what ships, for the report
  return written;
}

std::string learn_report(const LearnRun& run) {
  const int segments = gate_segment_count();
  std::string text = mkdata_format(
      "skill %d (%s): %d races of %d laps (%d of robots alone), %d starts of %d robots from gates "
      "apart, %.0f s simulated, learners from %d gates\n",
      run.skill, g_lines_files[run.skill], run.races - run.start_races, run.laps,
      run.robot_races - run.start_races, run.start_races, (int)run.robot_gates.size(),
      (double)run.ticks * TICK_SECONDS, (int)run.gates_used.size());
  text += mkdata_format("segments %d\n", segments);
  int tested = 0, kept = 0, failed = 0, rides = 0;
  std::string seeded;
  for (int s = 0; s < segments; s++) {
    const LineSlot* slots = lines_segment(s);
    int seed = 0, learned = 0;
    for (int k = 0; k < LINE_SLOTS; k++) {
      if (!slots[k].count) continue;
      tested += slots[k].tested > 0;
      failed += slots[k].fails > 0;
      rides += slots[k].tested;
      (learn_is_seed_line(run, s, slots[k]) ? seed : learned)++;
    }
    text += mkdata_format("segment %d: seed %d learned %d\n", s, seed, learned);
    if (seed > 0) {
      kept++;
      seeded += mkdata_format(" %d", s);
    }
  }
  int planned = 0;
  for (int i = 0; g_line_plan && i < 3 * segments; i++) planned += g_line_plan[i] != 0;
  text += mkdata_format("seed kept in %d segments:%s\n", kept, seeded.empty() ? " none" : seeded.c_str());
  text += mkdata_format("tested lines %d (%d rides at speed), lines with fails %d\n", tested,
                        rides, failed);
  std::string untested;
  for (int s : learn_untested_segments(LEARN_TESTED)) untested += mkdata_format(" %d", s);
  text += mkdata_format("lines dropped for failing the robots: %d\n", run.dropped);
  text += mkdata_format("segments without a line tested %d times:%s\n", LEARN_TESTED,
                        untested.empty() ? " none" : untested.c_str());
  text += mkdata_format("plan entries set %d\n", planned);
  std::string missed;
  for (size_t c = 0; c < run.missed.size(); c++)
    if (run.missed[c]) missed += mkdata_format(" %d x%d", (int)c, run.missed[c]);
  text += mkdata_format("checkpoints missed:%s\n", missed.empty() ? " none" : missed.c_str());
  for (const auto& [name, t] : {std::pair<const char*, LearnTally>{"learners", run.learner},
                                {"robots", run.robot}})
    text += mkdata_format("%s: laps %d crashes %d recoveries %d\n", name, t.laps, t.crashes,
                     t.recoveries);
  return text;
}
