// ride: a race started and stepped headless, its riders under a script of
// controls, writing a trace of every tick ("trace.csv") and a picture of
// it ("trace.png") into an output folder, and with --frames a picture of
// every eighth tick from the chase camera ("frame-TTTTT.png"). With
// --race the riders chase the timing gates for a number of laps (or
// minutes): one line per lap of the leader with the running order, the
// results in "@results.txt" (the home folder), the race seen from above
// ("race.png") and the race's digest. Data comes from the data folders as
// for the game (QZ_HOME names the second, XDG_DATA_HOME the home).
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/gfx/texture.h"
#include "base/util/core.h"
#include "base/util/msg.h"
#include "bike/bike.h"
#include "race/autopilot/autopilot.h"
#include "race/autopilot/lines.h"
#include "race/demo.h"
#include "race/race.h"
#include "race/timing.h"
#include "tools/ride/plot.h"
#include "tools/ride/program/frames.h"
#include "tools/ride/program/sound.h"
#include "tools/ride/ride.h"
#include "tools/ride/program/net.h"
#include "tools/ride/scripts.h"
#include "world/terrain.h"

namespace {

// The game's run clock goes on with the race's ticks, so that the counts
// of repeated lines are told within a second, as in the game.
void tell_counts() {
  // Adds a single tick, so the loops in play and main call this once after each ride_tick.
  g_clock += TICK_SECONDS;
  msg_tell_repeats();
}

const char* const USAGE =
    "usage: ride [--script NAME|FILE] [--model NAME] [--seconds S] [--out FOLDER]\n"
    "            [--track FOLDER] [--bikes N] [--speed FT_S] [--drop FT]\n"
    "            [--frames] [--size WxH]\n"
    "       ride --race [--bikes N] [--laps L | --minutes M] [--robots N] [--track FOLDER]\n"
    "            [--model NAME] [--seconds S] [--out FOLDER] [--frames] [--size WxH]\n"
    "            [--record] [--learn] [--skill 0|1|2] [--view SLOT] [--frames-from S]\n"
    "            [--personalities NAME,NAME...] [--seed-tick N] [--no-player]\n"
    "       ride --play FILE [--track FOLDER] [--out FOLDER] [--frames] [--size WxH]\n"
    "       ride --race --connect HOST[:PORT] [--password TEXT] [--track FOLDER]\n"
    "            [--seconds S] [--out FOLDER] [--chat TEXT --chat-at S] [--gate-at S]\n"
    "            [--leave-at S]\n"
    "  scripts: rest, accelerate, turn-right, turn-left, brake, or a file of lines\n"
    "  \"SECONDS CONTROL VALUE\" (controls: throttle clutch front_brake rear_brake steer\n"
    "  sit_dab back_up lean shift auto_shift auto_dab stop_wheelies arcade\n"
    "  direct_steering)\n"
    "  --frames: every eighth tick drawn from the chase camera behind bike 1 into\n"
    "  FOLDER/frame-TTTTT.png (SDL's offscreen driver; --size, default 640x480);\n"
    "  --view: behind the bike of that slot instead; --frames-from: none before S seconds\n"
    "  --race: N riders (slot 0 on --model, the others on the robots' bikes) chase the\n"
    "  gates at speeds of their own for L laps (default 2) or M minutes plus L laps;\n"
    "  the last N of them stay robots (--robots), each lap of each robot printed with\n"
    "  its time and the race picture drawing their follow paths; it ends when the\n"
    "  results are final or after S seconds (default 600)\n"
    "  --personalities: the robots ride as these (hawk lynx wolf tester), in slot\n"
    "  order, the list repeated; --seed-tick: race start draws from that tick\n"
    "  (default 0); --no-player: slot 0 stays empty, slots 1..N-1 race\n"
    "  --record: the race is recorded into the home folder's demos/default.qzdemo\n"
    "  --play: the demo FILE is played to its end, its riders plotted as a race's\n"
    "  --learn: the riders' clean laps become learned lines, told in the log, and the\n"
    "  lines file of --skill (0 novice, 1 amateur, 2 expert) is written into the home\n"
    "  folder's copy of the track folder\n"
    "  --connect: the race a race server starts, the own bike chased round the gates,\n"
    "  paced by the wall clock; --chat sends a line, --gate-at forces a gate crossing\n"
    "  and --leave-at drops the connection at those seconds\n"
    "  --sound FILE.wav: every bike's engine heard from that chase camera, or from\n"
    "  --listener X,Y,Z (feet), at 60 frames a second, 16-bit stereo at 44100 Hz\n";

// The strings point into argv or at literals and are not freed. The password is the exception:
// parse copies it and connect_race frees the copy.
struct Options {
  const char* script = "rest";
  const char* model = "450sxf(2011)";
  float seconds = 10;
  const char* out = ".";
  const char* track = "ridge";
  int bikes = 1;
  float speed = 0;
  float drop = 0;
  // The switches are int because parse sets them all through one int pointer.
  int frames = 0;
  int width = 640, height = 480;
  const char* sound = nullptr;
  int fixed_listener = 0;
  float listener[3] = {0, 0, 0};
  int race = 0;
  int laps = 2;
  float minutes = 0;
  int robots = 0;
  int learn = 0;
  int skill = 0;
  int view = 0;
  float frames_from = 0;
  // Tells a typed --seconds from the default, which parse and connect_race replace by different
  // values.
  bool seconds_given = false;
  int record = 0;
  const char* personalities = nullptr;
  int seed_tick = 0;
  int no_player = 0;
  const char* play = nullptr;
  RideConnect connect;
};

int parse(int argc, char** argv, Options* o) {
  // Takes a key and its value at a time; any unknown key, missing value or value out of range
  // gives 0, and main then prints the usage.
  for (int i = 1; i < argc; i += 2) {
    const char* key = argv[i];
    if (!strcmp(key, "--frames") || !strcmp(key, "--race") || !strcmp(key, "--record") ||
        !strcmp(key, "--learn") || !strcmp(key, "--no-player")) {
      int* flag = !strcmp(key, "--frames") ? &o->frames
                  : !strcmp(key, "--race") ? &o->race
                  : !strcmp(key, "--record") ? &o->record
                  : !strcmp(key, "--learn") ? &o->learn : &o->no_player;
      *flag = 1;
      // A switch has no value: one back here and two on in the loop make a step of one.
      i--;
      continue;
    }
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!value) return 0;
    if (!strcmp(key, "--script")) o->script = value;
    else if (!strcmp(key, "--connect")) o->connect.host = value;
    else if (!strcmp(key, "--password")) {
      // A secret: kept in a copy, blanked where the process list shows it.
      o->connect.password = strdup(value);
      // Has to come after the strdup, since value points at these same bytes and the copy would
      // otherwise be empty.
      memset(argv[i + 1], 0, strlen(argv[i + 1]));
    }
    else if (!strcmp(key, "--chat")) o->connect.chat = value;
    else if (!strcmp(key, "--chat-at")) o->connect.chat_at = (float)atof(value);
    else if (!strcmp(key, "--gate-at")) o->connect.gate_at = (float)atof(value);
    else if (!strcmp(key, "--leave-at")) o->connect.leave_at = (float)atof(value);
    else if (!strcmp(key, "--play")) o->play = value;
    else if (!strcmp(key, "--model")) o->model = value;
    else if (!strcmp(key, "--seconds")) o->seconds = (float)atof(value), o->seconds_given = true;
    else if (!strcmp(key, "--laps")) o->laps = atoi(value);
    else if (!strcmp(key, "--minutes")) o->minutes = (float)atof(value);
    else if (!strcmp(key, "--robots")) o->robots = atoi(value);
    else if (!strcmp(key, "--skill")) o->skill = atoi(value);
    else if (!strcmp(key, "--view")) o->view = atoi(value);
    else if (!strcmp(key, "--frames-from")) o->frames_from = (float)atof(value);
    else if (!strcmp(key, "--out")) o->out = value;
    else if (!strcmp(key, "--track")) o->track = value;
    else if (!strcmp(key, "--bikes")) o->bikes = atoi(value);
    else if (!strcmp(key, "--speed")) o->speed = (float)atof(value);
    else if (!strcmp(key, "--drop")) o->drop = (float)atof(value);
    else if (!strcmp(key, "--sound")) o->sound = value;
    else if (!strcmp(key, "--personalities")) o->personalities = value;
    else if (!strcmp(key, "--seed-tick")) o->seed_tick = atoi(value);
    else if (!strcmp(key, "--listener")) {
      float* l = o->listener;
      // sscanf reads "nan" and "inf" as numbers too, so all three are tested for being finite.
      if (sscanf(value, "%f,%f,%f", &l[0], &l[1], &l[2]) != 3 || !std::isfinite(l[0]) ||
          !std::isfinite(l[1]) || !std::isfinite(l[2]))
        return 0;
      o->fixed_listener = 1;
    }
    else if (!strcmp(key, "--size")) {
      if (sscanf(value, "%dx%d", &o->width, &o->height) != 2) return 0;
    } else return 0;
  }
  // Settled after the loop, because --race, --play and --seconds may come in any order.
  if ((o->race || o->play) && !o->seconds_given) o->seconds = 600;
  // All the ranges are checked in one place, and later code relies on them. robots < bikes leaves
  // slot 0 to the player, and --no-player needs --race with every other slot a robot, such as
  // --bikes 4 --robots 3. The view slot has to be one of the bikes. Text that is no number becomes
  // 0 in atoi, which the tests for bikes and laps refuse.
  return o->bikes >= 1 && o->bikes <= RIDER_SLOTS && o->seconds > 0 && o->seconds <= 3600 &&
         o->laps >= 1 && o->laps <= 1000 && o->minutes >= 0 && o->minutes <= 60 &&
         o->robots >= 0 && o->robots < o->bikes && o->skill >= 0 && o->skill < LINE_SKILLS &&
         o->view >= 0 && o->view < o->bikes && o->frames_from >= 0 && o->frames_from <= 3600 &&
         o->seed_tick >= 0 && (!o->no_player || (o->race && o->robots == o->bikes - 1)) &&
         o->width >= 16 && o->height >= 16 && o->width <= 4096 && o->height <= 4096;
}

void add(std::vector<RideEvent>* events, float seconds, RideControl control, float value) {
  // The time is rounded to the nearest whole tick, the finest step a control can change at.
  events->push_back({(int)std::lround(seconds * TICK_RATE), -1, control, value});
}

// A script file: one "SECONDS CONTROL VALUE" a line, '#' starts a comment.
bool read_script(const char* path, std::vector<RideEvent>* e) {
  FILE* in = fopen(path, "r");
  if (!in) return false;
  char line[256];
  int number = 0;
  // True while the script reads well; it has nothing to do with --sound.
  bool sound = true;
  while (fgets(line, sizeof line, in)) {
    number++;
    // Cut off before the scan, so that a line holding only a comment scans as a blank one.
    char* hash = strchr(line, '#');
    if (hash) *hash = 0;
    float seconds, value;
    char name[32];
    // A blank line gives EOF and one that doesn't begin with a number gives 0; both are passed
    // over. %31s leaves room in name for the closing zero.
    int n = sscanf(line, "%f %31s %f", &seconds, name, &value);
    if (n <= 0) continue;
    int control = n == 3 ? ride_control_find(name) : -1;
    // Written as a negation so that a time of NaN is refused along with the negative ones. The
    // first bad line ends the reading, and main then starts no ride.
    if (control < 0 || !(seconds >= 0)) {
      fprintf(stderr, "ride: %s:%d: not \"SECONDS CONTROL VALUE\"\n", path, number);
      sound = false;
      break;
    }
    add(e, seconds, (RideControl)control, value);
  }
  fclose(in);
  return sound;
}

void write_csv(const char* path) {
  FILE* out = fopen(path, "w");
  // A trace that can't be written is told but doesn't stop the run: the pictures are drawn from
  // memory, not from this file.
  if (!out) {
    fprintf(stderr, "ride: can't write %s\n", path);
    return;
  }
  // 29 columns. The names, the formats below and the arguments have to keep the same order, since
  // nothing ties them together.
  fprintf(out, "tick,slot,x,y,z,heading,speed_mph,lean,gear,rpm,throttle,front_depth,"
               "rear_depth,fork_travel,swingarm_travel,crash_timer,gates_passed,progress_index,"
               "recovery_count,target_speed,wanted_lean,steer,pitch,clutch,rear_brake,point_distance,"
               "point_against,point_side,point_ahead\n");
  // The trace's items are untyped, hence the cast. An empty trace leaves a file with the header
  // alone.
  const RideTraceRow* rows = (const RideTraceRow*)g_ride_trace.items;
  for (int k = 0; k < g_ride_trace.count; k++) {
    const RideTraceRow& r = rows[k];
    // The gear is written as gear + 1, so that first gear reads 1 though the trace counts from 0.
    fprintf(out,
            "%d,%d,%.4f,%.4f,%.4f,%.4f,%.3f,%.4f,%d,%.0f,%.3f,%.4f,%.4f,%.4f,%.4f,%d,%d,%d,%d,%.3f,"
            "%.4f,%.3f,%.4f,%.3f,%.3f,%.2f,%d,%.2f,%.2f\n",
            r.tick, r.slot, r.position[0], r.position[1], r.position[2], r.heading, r.speed_mph,
            r.lean, r.gear + 1, r.rpm, r.throttle, r.front_depth, r.rear_depth, r.fork_travel,
            r.swingarm_travel, r.crash_timer, r.gates_passed, r.progress_index, r.recovery_count,
            r.target_speed, r.wanted_lean, r.steer, r.pitch, r.clutch, r.rear_brake, r.point_distance,
            r.point_against, r.point_side, r.point_ahead);
  }
  fclose(out);
}

// The chasers of a race: each scripted rider at a speed of his own.
void set_chasers(int riders, int robots) {
  // The robots have the last slots, so the scripted riders are those before them: 6 riders with 2
  // robots gives slots 0 to 3.
  for (int slot = 0; slot < riders - robots || slot == 0; slot++) {
    RideChaser chaser;
    // Five speeds, 22, 25, 28, 31 and 34, repeat every five slots, so slot 5 rides at 22 again.
    chaser.speed = 22.0f + 3.0f * (float)(slot % 5);
    // Spreads the same five over lanes from -0.5 to 0.5 in steps of 0.25; slot 2 gets 0.
    chaser.lane = 0.25f * (float)(slot % 5 - 2);
    if (robots > 0) chaser.wait = 3;
    ride_set_chaser(slot, &chaser);
  }
}

// The robots' personalities from a list of names, in slot order, the
// list used over again when there are more robots than names.
void set_personalities(const char* list) {
  std::vector<std::string> names;
  // Each turn takes the text up to the next comma and steps over it. A comma at the very end adds
  // no empty name, as the loop stops on the closing zero.
  for (const char* p = list; *p;) {
    const char* comma = strchr(p, ',');
    size_t length = comma ? (size_t)(comma - p) : strlen(p);
    names.emplace_back(p, length);
    p += length + (comma ? 1 : 0);
  }
  // With no names the modulus below would divide by 0.
  if (names.empty()) return;
  // Counts robots, not slots, so the first robot gets the first name whatever its slot:
  // "hawk,lynx" over three robots gives hawk, lynx, hawk.
  size_t next = 0;
  for (int slot = 0; slot < RIDER_SLOTS; slot++)
    if (g_bikes[slot] && g_rider_kind[slot] == RIDER_ROBOT)
      bike_set_autopilot_personality(g_bikes[slot], names[next++ % names.size()].c_str());
}

// One line each time the leader completes a lap: the running order by
// rider number.
void log_laps(int* leader_laps) {
  // leader_laps belongs to the caller and holds the highest lap printed so far, starting at 0. It
  // has to last the whole ride, or the same lap would be printed at every tick.
  if (g_standings_count <= 0) return;
  const Bike* leader = g_bikes[g_standings[0].slot];
  // An empty slot at the head of the standings counts as lap 0, and nothing is printed.
  int laps = leader ? lap_number(leader) : 0;
  // A new leader with no more laps than were printed already prints nothing, so each lap is told
  // once.
  if (laps <= *leader_laps) return;
  *leader_laps = laps;
  std::string order;
  for (int i = 0; i < g_standings_count; i++) {
    const Bike* bike = g_bikes[g_standings[i].slot];
    if (!bike) continue;
    order += " ";
    order += bike->number;
  }
  // Seconds since the race's start tick, not since the program began.
  printf("ride: lap %d at %.2f s:%s\n", laps, (g_tick - g_start_tick) * TICK_SECONDS,
         order.c_str());
}

// One line per lap each robot completes, with its time.
void log_robot_laps(std::vector<int>* laps) {
  // laps is indexed by slot, not by robot, and so needs RIDER_SLOTS entries.
  for (int slot = 0; slot < RIDER_SLOTS; slot++) {
    const Bike* bike = g_bikes[slot];
    if (!bike || g_rider_kind[slot] != RIDER_ROBOT) continue;
    int done = lap_number(bike);
    // Called after every tick, so a lap is printed in the tick that completes it, with the time of
    // that very lap.
    if (done <= (*laps)[slot]) continue;
    (*laps)[slot] = done;
    printf("ride: robot %s (%s) lap %d in %.2f s\n", bike->number,
           g_personalities[bike->robot.personality].name, done, (double)lap_time(bike, done));
  }
}

// --play: the demo to its end (or the time given), then the pictures and
// the results as for a race.
int play(const Options& o) {
  if (!ride_play_start(o.play)) {
    fprintf(stderr, "ride: can't play the demo '%s'\n", o.play);
    return 1;
  }
  // Read after the start, since the number of riders comes from the demo and not from --bikes.
  int riders = g_demo_rider_count;
  int ticks = (int)(o.seconds * TICK_RATE), done = 0, leader_laps = 0;
  // True when no frames are asked for; the short circuit then leaves the frames code alone, as no
  // window was opened.
  int pictures = !o.frames || ride_frames_start(o.out);
  // The demo is asked whether it goes on before the tick is taken, so one that has ended isn't
  // stepped further. A picture that couldn't be written ends the playing too.
  while (done < ticks && pictures && ride_play_going() && ride_tick()) {
    done++;
    tell_counts();
    pictures = !o.frames || ride_frames_tick(o.out);
    log_laps(&leader_laps);
  }
  std::string csv = std::string(o.out) + "/trace.csv", png = std::string(o.out) + "/trace.png";
  std::string map = std::string(o.out) + "/race.png";
  write_csv(csv.c_str());
  // The race picture is tried only once the trace picture is written, and plotted is true only
  // when both are.
  int plotted = ride_plot(png.c_str(), riders) && ride_race_plot(map.c_str());
  printf("ride: played %d rider%s for %d ticks; %s; results %s\n", riders, riders == 1 ? "" : "s",
         done, plotted ? map.c_str() : "no picture",
         g_results_final ? "final in @results.txt" : "not final");
  if (o.frames) printf("ride: %d frames in %s\n", ride_frames_written(), o.out);
  // The same order as at the end of main: the ride, the track, the window, then the world.
  ride_stop();
  ride_track_free();
  ride_frames_close();
  ride_world_destroy();
  return !plotted || !pictures ? 1 : 0;
}

// --connect: the server's race, then its trace and pictures.
int connect_race(Options* o) {
  // parse has made the default 600 when --race was given; a network race goes back to 10 unless
  // --seconds was typed.
  o->connect.seconds = o->seconds_given ? o->seconds : 10;
  int raced = ride_connect_race(o->connect);
  // The copy parse made, kept until the race is over. The cast only takes the const off for free.
  free((void*)o->connect.password);
  std::string csv = std::string(o->out) + "/trace.csv", map = std::string(o->out) + "/race.png";
  write_csv(csv.c_str());
  // The trace is written either way, but a race that never started gets no picture and counts as a
  // failure below.
  int plotted = raced && ride_race_plot(map.c_str());
  printf("ride: network race %s; %s\n", raced ? "ridden" : "never started",
         plotted ? map.c_str() : "no race picture");
  ride_stop();
  ride_track_free();
  ride_world_destroy();
  return raced && plotted ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) {
    fputs(USAGE, stderr);
    return 1;
  }
  std::vector<RideEvent> script;
  // A built-in name comes before a file of the same name. The script is looked up in every mode,
  // so an unknown --script stops a race or a demo as well.
  if (!ride_builtin_script(o.script, &script)) {
    // Drops whatever the failed lookup may have left, so that the file's events start from an
    // empty list.
    script.clear();
    if (!read_script(o.script, &script)) {
      fprintf(stderr, "ride: no script '%s'\n%s", o.script, USAGE);
      return 1;
    }
  }
  // A folder that is already there will do. Only the last part of the path is made; its parents
  // have to exist.
  if (mkdir(o.out, 0755) != 0 && errno != EEXIST) {
    fprintf(stderr, "ride: can't make the folder %s\n", o.out);
    return 1;
  }
  // Lies in the output folder, which is why the folder is made first.
  std::string log = std::string(o.out) + "/ride-log.txt";
  if (o.frames && !ride_frames_open(o.width, o.height, log.c_str())) return 1;
  // With --frames the log's path has gone to the window instead.
  if (o.learn && !o.frames) setenv("ORBA_LOGFILE", log.c_str(), 1);  // the learning is told there
  if (!ride_world_create()) return 1;
  if (!ride_track_load(o.track)) {
    fprintf(stderr, "ride: can't load track '%s'\n", o.track);
    return 1;
  }
  RideRace race;
  race.riders = o.bikes;
  race.model = o.model;
  // Without --race the laps are set to 1000, the most --laps takes, so that the ride lasts its
  // --seconds.
  race.laps = o.race ? o.laps : 1000;
  // Minutes become ticks; without --minutes this is 0.
  race.time_limit = o.race ? (int)(o.minutes * 60 / TICK_SECONDS) : 0;
  race.robots = o.race ? o.robots : 0;
  race.record = o.record;
  race.skill = o.skill;
  race.seed_tick = o.seed_tick;
  // Starts as all zeros, which leaves slot 0 empty. parse has made sure that the remaining slots
  // are all robots: --bikes 4 marks 1, 2 and 3.
  int layout[RIDER_SLOTS] = {};
  if (o.no_player) {
    for (int slot = 1; slot < o.bikes; slot++) layout[slot] = RIDE_SLOT_ROBOT;
    // Points at the array above, which lives until main returns and so outlasts the race.
    race.layout = layout;
  }
  if (o.learn) {
    // Laps become lines; the learning is told in the log.
    g_learn_lines = 1;
    g_debug_level = 1;
  }
  // Demos and network races part here, with the track loaded but no race started. Each ends the
  // program's run itself, teardown and exit status included. --play wins when both are given, and
  // --drop, --speed and --sound have no part in either.
  if (o.play) return play(o);
  if (o.connect.host) return connect_race(&o);
  if (!ride_race_start(race)) {
    fprintf(stderr, "ride: can't start a race of %d on a '%s'\n", o.bikes, o.model);
    return 1;
  }
  for (int slot = 0; slot < o.bikes; slot++) {
    // With --no-player slot 0 has no bike.
    if (!g_bikes[slot]) continue;
    if (o.drop > 0) bike_translate(g_bikes[slot], 0, o.drop, 0);
    if (o.speed != 0) ride_set_speed(g_bikes[slot], o.speed);
  }
  if (o.personalities) set_personalities(o.personalities);
  // Three cases: a race with a player gets chasers, a race without one needs neither chasers nor
  // script, and a plain ride follows the script.
  if (o.race && !o.no_player)
    set_chasers(o.bikes, o.robots);
  else if (!o.race)
    ride_set_script(script.data(), (int)script.size());
  int ticks = (int)(o.seconds * TICK_RATE), done = 0, leader_laps = 0;
  std::vector<int> robot_laps(RIDER_SLOTS, 0);
  const int frames_from = (int)(o.frames_from * TICK_RATE);
  // Set before the first ride_frames_start, so that the ground is composed for the view of the
  // right bike.
  ride_frames_follow(o.view);
  // With --frames-from above 0 the start is left to the loop, and pictures is true until then.
  int pictures = !o.frames || frames_from > 0 || ride_frames_start(o.out);
  int sound = !o.sound || ride_sound_open(o.sound, o.fixed_listener ? o.listener : nullptr, o.bikes);
  // The earlier results are tested before ride_tick, so after a failed picture the race isn't
  // stepped again.
  while (done < ticks && pictures && sound && ride_tick()) {
    done++;
    tell_counts();
    if (o.frames && done >= frames_from)
      pictures = done == frames_from ? ride_frames_start(o.out) : ride_frames_tick(o.out);
    if (o.sound) ride_sound_tick();
    if (o.race) {
      log_laps(&leader_laps);
      log_robot_laps(&robot_laps);
      // Ends a race before its ticks are used up, which is why stopped below tests for final
      // results too.
      if (g_results_final) break;
    }
  }
  // The close stands first so that it runs even when sound is 0 already; the other way round the
  // short circuit would skip it.
  sound = ride_sound_close() && sound;
  // An early end counts as a stop unless it is a race that reached its final results.
  bool stopped = done < ticks && !(o.race && g_results_final);
  std::string csv = std::string(o.out) + "/trace.csv", png = std::string(o.out) + "/trace.png";
  write_csv(csv.c_str());
  int plotted = ride_plot(png.c_str(), o.bikes);
  printf("ride: %d bike%s, %d of %d ticks%s; %s, %s\n", o.bikes, o.bikes == 1 ? "" : "s", done,
         ticks, stopped ? ", stopped: see the log" : "", csv.c_str(),
         plotted ? png.c_str() : "no picture");
  if (o.race) {
    std::string map = std::string(o.out) + "/race.png";
    // Keeps an earlier failure: without the trace picture the race picture isn't tried, and the
    // exit status is 1.
    plotted = plotted && ride_race_plot(map.c_str());
    printf("ride: %s; results %s; digest %s\n", plotted ? map.c_str() : "no race picture",
           g_results_final ? "final in @results.txt" : "not final", ride_digest());
  }
  if (o.frames) printf("ride: %d frames in %s\n", ride_frames_written(), o.out);
  // Needs a lines file in use, as its place in g_lines_files gives the name to write. A failed
  // write is told but leaves the exit status as it is.
  if (o.learn && g_lines_loaded >= 0) {
    // What the next race start would write: the home folder's copy.
    const char* file = g_lines_files[g_lines_loaded];
    if (lines_write(file)) printf("ride: lines in @%s/%s\n", g_track_dir, file);
    else printf("ride: lines not written to @%s/%s\n", g_track_dir, file);
  }
  ride_stop();
  ride_track_free();
  ride_frames_close();
  ride_world_destroy();
  // A race that used up its ticks without final results fails too: --race --seconds 5 plays all
  // its ticks, so stopped is false, yet the exit status is 1 if nobody finished.
  return stopped || !plotted || !pictures || !sound || (o.race && done >= ticks && !g_results_final)
             ? 1
             : 0;
}
