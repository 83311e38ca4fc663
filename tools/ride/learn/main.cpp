// learn_lines: the lines a robot skill races on, learned by racing on a
// track from a starting file. The data tool runs it once per skill, with
// the package being made as the second data folder and a home folder of
// its own that holds the starting file, which every race start writes
// and reads again; the file the last write leaves there is the result.
//
//   learn_lines --data FOLDER --home FOLDER --track FOLDER --skill 0|1|2
//               [--races N] [--laps N] [--learners N] [--robots N]
//               [--test-races N] [--test-robots N]
//               [--report FILE] [--log FILE]
//
// After the races with learners, races of robots alone (no new lines, so
// their rides add up on the lines there are) run until every segment holds
// a line tested LEARN_TESTED times, at most --test-races of them. While the
// first lap's segments still want tests, up to START_RACES starts of a few
// robots from gates apart follow: from a full grid the riders disturb one
// another's runs to the first switch points, and those do not count.
//
// --log tells every line learned, rejected or canceled, and each race's
// troubles, in that log file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/gfx/texture.h"
#include "race/autopilot/lines.h"
#include "tools/ride/learn.h"
#include "tools/ride/ride.h"
#include "world/gates.h"

namespace {

// Starts raced to test the first lap's segments, at most.
constexpr int START_RACES = 12;

struct Options {
  const char* data = nullptr;
  const char* home = nullptr;
  const char* track = nullptr;
  const char* report = nullptr;
  const char* log = nullptr;
  int races = 4;
  int test_races = 0, test_robots = 12;
  LearnRun run;
};

bool number(const char* text, int low, int high, int* out) {
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  if (!*text || *end || v < low || v > high) return false;
  *out = (int)v;
  return true;
}

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const char *key = argv[i], *value = argv[i + 1];
    bool ok = true;
    if (!strcmp(key, "--data")) o->data = value;
    else if (!strcmp(key, "--home")) o->home = value;
    else if (!strcmp(key, "--track")) o->track = value;
    else if (!strcmp(key, "--report")) o->report = value;
    else if (!strcmp(key, "--log")) o->log = value;
    else if (!strcmp(key, "--skill")) ok = number(value, 0, LINE_SKILLS - 1, &o->run.skill);
    else if (!strcmp(key, "--races")) ok = number(value, 1, 1000, &o->races);
    else if (!strcmp(key, "--laps")) ok = number(value, 2, 100, &o->run.laps);
    else if (!strcmp(key, "--learners")) ok = number(value, 1, 40, &o->run.learners);
    else if (!strcmp(key, "--robots")) ok = number(value, 0, 100, &o->run.robots);
    else if (!strcmp(key, "--test-races")) ok = number(value, 0, 1000, &o->test_races);
    else if (!strcmp(key, "--test-robots")) ok = number(value, 1, 40, &o->test_robots);
    else ok = false;
    if (!ok) {
      fprintf(stderr, "learn_lines: bad argument %s %s\n", key, value);
      return false;
    }
  }
  return (argc % 2) == 1 && o->data && o->home && o->track;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) {
    fprintf(stderr, "usage: learn_lines --data FOLDER --home FOLDER --track FOLDER --skill 0|1|2\n"
                    "                   [--races N] [--laps N] [--learners N] [--robots N]\n"
                    "                   [--test-races N] [--test-robots N]\n"
                    "                   [--report FILE] [--log FILE]\n");
    return 1;
  }
  // The data folders as the game finds them: the home first.
  setenv("QZ_HOME", o.data, 1);
  setenv("XDG_DATA_HOME", o.home, 1);
  g_learn_lines = 1;
  if (o.log) {
    setenv("ORBA_LOGFILE", o.log, 1);
    g_debug_level = 1;
  }
  if (!ride_world_create()) return 1;
  if (!ride_track_load(o.track)) {
    fprintf(stderr, "learn_lines: can't load track '%s'\n", o.track);
    return 1;
  }
  o.run.race_seed = 1 + o.run.skill;
  std::string stops;
  for (int k = 0, tests = 0, starts = 0;; k++) {
    if (k >= o.races) {
      // Robots alone from here on, while a segment still wants tests.
      const std::vector<int> untested = learn_untested_segments(LEARN_TESTED);
      if (untested.empty()) break;
      o.run.learners = 0;
      if (tests < o.test_races) {
        tests++;
        o.run.robots = o.test_robots;
      } else if (untested.front() < g_gates.first_lap_switches && starts < START_RACES) {
        starts++;
        int last = untested.front();
        for (int s : untested)
          if (s < g_gates.first_lap_switches) last = s;
        learn_set_start_race(&o.run, last);
      } else {
        break;
      }
    }
    if (!learn_race(&o.run, k)) {
      if (o.run.races == k) {
        fprintf(stderr, "learn_lines: race %d could not start\n", k);
        return 1;
      }
      stops += "race " + std::to_string(k) + " stopped at tick " + std::to_string(g_ride_failed_tick) +
               " (slot " + std::to_string(g_ride_failed_slot) + ")\n";
    }
  }
  int written = learn_finish(&o.run);
  std::string report = learn_report(o.run) + stops;
  ride_stop();
  ride_track_free();
  ride_world_destroy();
  if (!written) {
    fprintf(stderr, "learn_lines: the lines were not written\n");
    return 1;
  }
  if (o.report) {
    FILE* f = fopen(o.report, "wb");
    if (!f || fputs(report.c_str(), f) < 0 || fclose(f) != 0) {
      fprintf(stderr, "learn_lines: can't write %s\n", o.report);
      return 1;
    }
  } else {
    fputs(report.c_str(), stdout);
  }
  return 0;
}
