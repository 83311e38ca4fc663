// Learning lines by racing: headless races of the harness on the loaded
// track with learning on, in which a few harness riders, steered by the
// auto pilot under a personality of the run's choice, ride laps that
// gate crossing turns into lines, and robots ride the lines and keep their
// statistics. Between races the store goes the game's way: written at the
// next race start, read back, pruned and planned. The learning program
// and the tests use it.
#pragma once

#include <string>
#include <vector>

#include "world/gates.h"

// What a kind of rider did over the run.
struct LearnTally {
  int laps = 0;
  int crashes = 0;
  int recoveries = 0;
};

// Learning goes on until every segment holds a line tested this often.
constexpr int LEARN_TESTED = 5;

struct LearnRun {
  int skill = 0;     // the lines file raced and learned
  int learners = 4;  // harness riders per race
  int robots = 6;
  int laps = 3;      // per race
  int race_seed = 1;  // races start from ticks drawn from it
  // Learners ride as "tester" (trying untried lines) except every
  // racing_every-th, who rides a racing personality and follows the plans.
  int racing_every = 3;
  // When set, the robots start on these gates instead of the first free
  // slots, apart so that none disturbs another's run from the grid.
  std::vector<int> robot_gates;
  // From 0 on, the race ends once every rider has crossed into this
  // segment: a start raced only as far as the segments that want tests.
  int until_segment = -1;
  // Filled by the run.
  int races = 0;
  int robot_races = 0;  // of them, races of robots alone
  int start_races = 0;  // of those, raced only until_segment
  int ticks = 0;  // simulated over all races
  int dropped = 0;  // lines emptied for failing the robots
  std::vector<int> gates_used;  // start gates learners left from
  LearnTally learner, robot;
  std::vector<int> missed;  // per checkpoint: crossings riders left out
  // The store as the first race read it: the seed's lines per segment.
  std::vector<std::vector<std::vector<LinePoint>>> seed_lines;
};

// Race k of the run: learners and robots spread over the grid (the
// learners on gates that move from race to race), raced until the results
// are final or the laps have taken far too long. Before every race but
// the first, the seed's lines are emptied in every segment that holds at
// least two learned lines, so that the robots test what will ship. 1 when
// it ran through; 0 when a rider could not be made or a body stopped
// being finite.
int learn_race(LearnRun* run, int k);

// Sets the run's next race to a start that tests the first lap's segments
// up to last: LEARN_START_ROBOTS robots alone, on gates far apart among those
// the learners left from (the same every time, so that rides from one gate
// add up on its line), raced until every one has ridden past last.
constexpr int LEARN_START_ROBOTS = 3;
void learn_set_start_race(LearnRun* run, int last);

// The segments in which no line was tested (ridden cleanly at its speed)
// at least tested times: where the plans and the cautious modes have
// nothing to go on.
std::vector<int> learn_untested_segments(int tested);

// The lines of segment s that are the seed's (1) or were learned (0).
int learn_is_seed_line(const LearnRun& run, int segment, const LineSlot& slot);
// Ends the run: the seed's lines are emptied as before every race, and the
// store is written (learning on) as race start would write it; the plans
// are made again over what is left. 1 when the file was written.
int learn_finish(LearnRun* run);
// The run's report: segments, seed and learned lines per segment (and the
// segments that kept their seed), tested lines and the segments without a
// line tested LEARN_TESTED times, plan entries set, the
// checkpoints riders missed, laps, crashes and recoveries of learners and
// of robots.
std::string learn_report(const LearnRun& run);
