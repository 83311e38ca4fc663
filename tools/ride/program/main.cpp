// ride: bikes dropped onto a track's start grid and stepped headless, with
// a trace of every tick. Data comes from the data folders as for the game
// (QZ_HOME names the second).
//   ride [--track FOLDER] [--bikes N] [--seconds S] [--model NAME] [--trace FILE]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "race/race.h"
#include "tools/ride/ride.h"

namespace {

struct Options {
  const char* track = "main";
  int bikes = 1;
  float seconds = 5;
  const char* model = "crf450(2011)";
  const char* trace = nullptr;
};

int parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; i++) {
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!value) return 0;
    if (!strcmp(argv[i], "--track")) o->track = value;
    else if (!strcmp(argv[i], "--bikes")) o->bikes = atoi(value);
    else if (!strcmp(argv[i], "--seconds")) o->seconds = (float)atof(value);
    else if (!strcmp(argv[i], "--model")) o->model = value;
    else if (!strcmp(argv[i], "--trace")) o->trace = value;
    else return 0;
    i++;
  }
  return o->bikes >= 1 && o->bikes <= RIDER_SLOTS && o->seconds >= 0;
}

void write_trace(const char* path) {
  FILE* out = fopen(path, "w");
  if (!out) {
    fprintf(stderr, "ride: can't write %s\n", path);
    return;
  }
  fprintf(out, "tick,slot,x,y,z,vx,vy,vz,front_depth,rear_depth,contact_timer,crash_timer\n");
  const RideTraceRow* rows = (const RideTraceRow*)g_ride_trace.items;
  for (int k = 0; k < g_ride_trace.count; k++) {
    const RideTraceRow& r = rows[k];
    fprintf(out, "%d,%d,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.1f,%d\n", r.tick, r.slot,
            r.position[0], r.position[1], r.position[2], r.velocity[0], r.velocity[1],
            r.velocity[2], r.front_depth, r.rear_depth, r.contact_timer, r.crash_timer);
  }
  fclose(out);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) {
    fprintf(stderr, "usage: ride [--track FOLDER] [--bikes N] [--seconds S] [--model NAME] "
                    "[--trace FILE]\n");
    return 1;
  }
  if (!ride_world_create()) return 1;
  if (!ride_track_load(o.track)) {
    fprintf(stderr, "ride: can't load track '%s'\n", o.track);
    return 1;
  }
  if (!ride_start(o.bikes, o.model)) {
    fprintf(stderr, "ride: can't make a '%s'\n", o.model);
    return 1;
  }
  int ticks = (int)(o.seconds * TICK_RATE), done = 0;
  while (done < ticks && ride_tick()) done++;
  printf("ride: %d bikes, %d of %d ticks%s\n", o.bikes, done, ticks,
         done < ticks ? ", stopped: a body is not finite" : "");
  if (o.trace) write_trace(o.trace);
  ride_stop();
  ride_track_free();
  ride_world_destroy();
  return done < ticks ? 1 : 0;
}
