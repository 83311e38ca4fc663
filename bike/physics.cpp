/*
 * Sets up and tears down the one ODE world and decides how many threads step it. physics_create
 * installs the log handlers, makes the world and contact group, then puts the thread pool behind
 * the step; physics_destroy takes the pool away before the rest. Riding bikes are counted again
 * whenever a step or collision pass asks, so a pool that is running stands by while few ride and
 * needs no restart when more join.
 */
#include "bike/physics.h"

#include <sched.h>

#include <cstdarg>
#include <cstdio>

#include "base/util/constants.h"
#include "bike/pool.h"
#include "platform/log.h"
#include "race/race.h"

dWorldID g_world = nullptr;
dJointGroupID g_contact_group = nullptr;

static void log_ode(const char* kind, int number, const char* format, va_list args) {
  char text[512];
  vsnprintf(text, sizeof text, format, args);
  orba_log("ODE %s %d: %s\n", kind, number, text);
}

// ODE ends the program itself after an error or a debug message.
static void on_error(int number, const char* format, va_list args) {
  log_ode("error", number, format, args);
}

static void on_debug(int number, const char* format, va_list args) {
  log_ode("internal error", number, format, args);
}

static void on_message(int number, const char* format, va_list args) {
  log_ode("message", number, format, args);
}

namespace {

// Above 4 threads the world step of a full grid gains nothing more.
constexpr int PHYSICS_MOST_THREADS = 4;
dThreadingFunctionsInfo g_physics_threading;
int g_physics_threads = 1;
int g_physics_pool_min_bikes = PHYSICS_POOL_MIN_BIKES;

// ODE's result passes straight through: a worker that gets 0 here does not serve, and pool_start
// then fails.
int begin_thread(int) { return dAllocateODEDataForThread(dAllocateMaskAll); }

void end_thread(int) { dCleanupODEAllDataForThread(); }

int bikes_riding() {
  int count = 0;
  for (int slot = 0; slot < RIDER_SLOTS; slot++)
    if (g_bikes[slot]) count++;
  return count;
}

// ODE asks before every step how many threads may take islands.
unsigned step_thread_count(dThreadingImplementationID id) {
  if (bikes_riding() < g_physics_pool_min_bikes) return 1;
  return pool_functions()->retrieve_thread_count(id);
}

// The world lets go of the pool before its workers are joined, because nothing may be posted while
// pool_stop runs.
void uninstall() {
  if (g_world) dWorldSetStepThreadingImplementation(g_world, nullptr, nullptr);
  pool_stop();
  g_physics_threads = 1;
}

}  // namespace

// Counts the cores this process may run on, not all the machine has: 16 give 4, 2 give 2, a failed
// query gives 1.
int physics_machine_threads() {
  cpu_set_t set;
  int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return cores < PHYSICS_MOST_THREADS ? (cores > 0 ? cores : 1) : PHYSICS_MOST_THREADS;
}

int physics_set_threads(int threads, int min_bikes) {
  if (!g_world) return 0;
  g_physics_pool_min_bikes = min_bikes;
  // Removing the old pool first means that a failed start below leaves the world stepping on one
  // thread.
  uninstall();
  if (threads <= 1) return 1;
  if (!pool_start(threads, begin_thread, end_thread)) return 0;
  // A copy, because one entry differs from the pool's constant table.
  g_physics_threading = *pool_functions();
  g_physics_threading.retrieve_thread_count = step_thread_count;
  dWorldSetStepThreadingImplementation(g_world, &g_physics_threading, pool_id());
  dWorldSetStepIslandsProcessingMaxThreadCount(g_world, (unsigned)threads);
  g_physics_threads = threads;
  return 1;
}

int physics_threads() { return g_physics_threads; }

int physics_pass_threads() {
  return bikes_riding() < g_physics_pool_min_bikes ? 1 : g_physics_threads;
}

int physics_create() {
  dSetErrorHandler(on_error);
  dSetDebugHandler(on_debug);
  dSetMessageHandler(on_message);
  if (!dInitODE2(0)) {
    orba_log("Can't start the physics library\n");
    return 0;
  }
  g_world = dWorldCreate();
  dWorldSetGravity(g_world, 0, -GRAVITY, 0);
  g_contact_group = dJointGroupCreate(0);
  int threads = physics_machine_threads();
  if (threads > 1 && !physics_set_threads(threads))
    orba_log("Physics steps on one thread\n");
  return 1;
}

void physics_destroy() {
  // Joining the workers runs end_thread on each, which must release their ODE data before
  // dCloseODE.
  uninstall();
  if (g_contact_group) dJointGroupDestroy(g_contact_group);
  if (g_world) dWorldDestroy(g_world);
  if (g_world || g_contact_group) dCloseODE();
  g_contact_group = nullptr;
  g_world = nullptr;
}
