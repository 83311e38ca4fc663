// The race harness: races started by race_start and stepped by race_tick,
// outside the game, with scripted riders driven through the bike's own
// setters. It keeps what start-up will own (the physics world, the data
// folders and the first track load), the scripts and gate chasers, the
// trace with its checks and the digest. Tests, benchmarks and the "ride"
// program use it; the game never does.
#pragma once

#include "base/util/core.h"
#include "base/util/constants.h"
#include "race/race.h"

struct Bike;

// One bike's state after a tick.
struct RideTraceRow {
  int tick;
  int slot;
  float position[3];  // frame body
  float velocity[3];
  float front_depth, rear_depth;  // ground contacts of the tick
  float contact_timer;
  int crash_timer;
  float heading;  // radians, 0 facing -z, growing clockwise seen from above
  float speed_mph;  // forward
  float lean;
  int gear;
  float rpm, throttle;
  float fork_travel, swingarm_travel;  // compression: ft and radians
  int gates_passed;
  // Robots: the path point headed for, the recovery count, the drive's
  // target speed (ft/s) and wanted lean.
  int progress_index, recovery_count;
  float target_speed, wanted_lean;
  float steer;
  float pitch;  // radians, nose up positive
  float clutch, rear_brake;
  // A robot's place on its follow path (where the path says it should
  // be); follows 0 without a path.
  int follows;
  float follow[3];
  // A robot's way to the point it heads for: the x-z distance (-1 without
  // one), and 1 when the path's step into it runs against the heading.
  float point_distance;
  int point_against;
  float point_side, point_ahead;  // in the frame: to the right and ahead
};

// The controls a script sets, through the bike's own setters.
enum RideControl {
  RIDE_THROTTLE,
  RIDE_CLUTCH,
  RIDE_FRONT_BRAKE,
  RIDE_REAR_BRAKE,
  RIDE_STEER,
  RIDE_SIT_DAB,
  RIDE_BACK_UP,
  RIDE_LEAN,
  RIDE_SHIFT,  // bike_shift's input, -1, 0 or +1
  RIDE_AUTO_SHIFT,
  RIDE_AUTO_DAB,
  RIDE_STOP_WHEELIES,
  RIDE_ARCADE,
  RIDE_DIRECT_STEERING,
  RIDE_CONTROL_COUNT
};
// From tick on, the control of the slot's bike (-1: every bike) is value.
struct RideEvent {
  int tick;
  int slot;
  RideControl control;
  float value;
};
// The control's name as scripts write it ("throttle", "auto_shift", ...),
// and back; -1 for an unknown name.
const char* ride_control_name(RideControl control);
int ride_control_find(const char* name);
// The script for the coming ticks, sorted by tick: events of a tick apply
// before its collisions. The harness keeps a copy; count 0 clears it.
void ride_set_script(const RideEvent* events, int count);
// Also called before every tick's collisions, after the table's events.
using RideScriptFunction = void (*)(int tick);
void ride_set_script_function(RideScriptFunction function);
// Applies one control change through the setters.
void ride_apply(Bike* bike, RideControl control, float value);

// Every body moving forward along the frame's heading at v ft/s, the
// wheels rolling without slip (spin v / (R + r)), the rider's velocity
// history at that speed and the engine turning with the rear wheel in the
// bike's gear: a bike that has been riding so.
void ride_set_speed(Bike* bike, float v);

// Every tick's rows, bike by bike, since ride_start.
extern GrowArray g_ride_trace;
// Set when a body's state stopped being finite, a crash timer left 0..512
// or a joint left its stops: the tick and the slot.
extern int g_ride_failed_tick;
extern int g_ride_failed_slot;

// The physics world, through the one create/destroy pair the game uses.
int ride_world_create();
void ride_world_destroy();

// Builds the track list from the data folders, points the "track" setting
// at the folder and loads it headless, as start-up would before a first
// race; 1 on success.
int ride_track_load(const char* folder);
void ride_track_free();

// A race through race_start: slot 0 the player (SLOT_HUMAN) on model (the
// "bike" setting), slots 1..riders-1 robots of the roster (SLOT_ROBOT).
// The last `robots` of them stay robots for the auto pilot; the others are
// made RIDER_LOCAL with personality 0 and driven by the script and the
// chasers, through the setters, as the frame loop drives the player.
struct RideRace {
  int riders = 1;
  const char* model = "450sxf(2011)";
  int laps = 1000;
  int time_limit = 0;  // ticks
  int robots = 0;
  // The slot kind of riders 1.. (SLOT_ROBOT, SLOT_ROBOT_FOUR_STROKE, ...).
  int rider_kind = SLOT_ROBOT;
  // Race start shuffles the robots and draws the gate drop from the tick
  // the last race ended at; the harness starts every race from this one,
  // so that a race repeats.
  int seed_tick = 0;
  // Record the race into "@demos/default.qzdemo".
  int record = 0;
  int skill = 0;  // the learned lines read: 0 novice, 1 amateur, 2 expert
  // When set, RIDER_SLOTS entries that place the riders on the grid in
  // place of riders and robots: RIDE_SLOT_EMPTY, RIDE_SLOT_LOCAL (a
  // harness rider; the first is the player) or RIDE_SLOT_ROBOT.
  const int* layout = nullptr;
  // Every tick's rows into g_ride_trace; long runs that look at none keep
  // their memory.
  int trace = 1;
  // The bike-setup settings as they stand (a fresh home's, for a rider on
  // the keyboard) in place of the bike's built-in tuning.
  int settings = 0;
};
enum RideSlot { RIDE_SLOT_EMPTY, RIDE_SLOT_LOCAL, RIDE_SLOT_ROBOT };
// 1 when every rider has his bike.
int ride_race_start(const RideRace& race);
// race_start with the bike-setup settings at the bike's built-in tuning,
// put back as they were afterwards: the harness's local riders ride as
// its robots and its scripts were made for, whatever the settings hold.
void ride_race_start_setup(const RaceSetup* setup);
// A demo played as race start plays one: every slot empty, filled with
// its recorded riders. demo is a data name or a path, null for the
// default recording. 1 when the demo opened.
int ride_play_start(const char* demo);
// The trace and the digest begun afresh for a race that something else
// started (a race server's).
void ride_trace_begin();
// 1 while a played demo still gives frames to some rider.
int ride_play_going();
// count riders on model, the race as start-up starts one.
int ride_start(int count, const char* model);
// Destroys the bikes, the scripts and the trace; the settings as they were.
void ride_stop();

// A gate chaser: arcade on; steers toward the checkpoint of the rider's
// next sequence entry in proportion to the heading error; throttle and
// brakes toward a target speed, slower in the turns; sits with a foot down
// below 5 ft/s. Test driving, not a robot: its gains are the tests'.
struct RideChaser {
  float speed = 25;       // ft/s
  int skip_gate = -1;     // a crossing index it rides past without aiming at
  int other_lap = 0;      // a lap (1-based) ridden at other_speed
  float other_speed = 0;
  int stop_after_lap = 0;  // brakes to a stop once this many laps are done
  // Seconds past the drop it stays behind the gate, so that it does not
  // cut across the robots pulling away beside it.
  float wait = 0;
  float steer_gain = 2.0f;
  // Where across the gate it aims: -1..1 of the radius to the left of
  // the way through, 0 the centre; riders in lanes of their own keep apart.
  float lane = 0;
};
// The chaser of a slot, null for none; kept until ride_stop.
void ride_set_chaser(int slot, const RideChaser* chaser);

// One tick: the script's controls and the chasers', then race_tick, then
// a trace row per bike, the checks and the digest. 0 when some body's
// state is no longer finite, a crash timer or a joint left its range.
int ride_tick();
// What ride_tick does after race_tick (the digest, a trace row per bike,
// the checks), for a tick that something else ran: the frame loop's step,
// fed by the key bindings as a player's keys feed it.
int ride_tick_checks();
// The joint of slot's bike that is past its stops as a fault (-1 none;
// *by how far): by more than a slack for 1/16 s of ticks running, or
// ever by more than 1 (ft or radians); a fast hit on a stop overshoots
// for a few steps. Called once a tick per bike; ride_tick does.
int ride_joint_past_stops(const Bike* bike, int slot, float* by);
// Every body of the bike has a finite position, orientation and velocity.
bool ride_bike_finite(const Bike* bike);
// The same of every bike in g_bikes.
bool ride_bikes_finite();
// RIPEMD-160 of every tick's state frames and running order since
// ride_start, as 40 hexadecimal digits.
const char* ride_digest();
