#include "bike/pool.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/log.h"

namespace {

constexpr int POOL_MAX_THREADS = 64;

struct PoolWait {
  bool done = false;
};

struct PoolCall {
  dThreadedCallFunction* function;
  void* context;
  dcallindex_t instance;
  long dependencies;  // outstanding; while it runs, 1 more for itself
  bool started;
  int fault;
  int* summary;
  PoolCall* dependent;
  PoolWait* wait;
  int home;  // the thread that must run it, -1 any
};

struct MutexGroup {
  std::vector<std::mutex> mutexes;
  explicit MutexGroup(unsigned count) : mutexes(count) {}
};

// Calls that are not a thread's own, the queues, the idle flags and the
// waits are guarded by g_mutex; each thread sleeps on its own condition so
// that a call bound to it wakes only it.
std::mutex g_mutex;
std::condition_variable g_wake[POOL_MAX_THREADS];
bool g_idle[POOL_MAX_THREADS];
std::deque<PoolCall*> g_local[POOL_MAX_THREADS];  // bound calls made ready elsewhere
std::deque<PoolCall*> g_shared;
std::vector<std::thread> g_workers;
int g_thread_count = 1;
bool g_stopping = false;
int g_started = 0, g_start_failed = 0;
std::condition_variable g_start_done;

// The pool thread this is, while it runs calls (the waiter is 0), else -1.
thread_local int t_thread = -1;
thread_local bool t_locked = false;

// A call bound to the thread that touches it (posted from inside one of its
// calls, altered and completed there: all of one island's stages) needs no
// lock: it waits in the thread's own queue.
struct ThreadOwn {
  std::deque<PoolCall*> ready;
  std::vector<PoolCall*> free;
  ~ThreadOwn() {
    for (PoolCall* call : free) delete call;
  }
};
thread_local ThreadOwn t_own;

bool owned(const PoolCall* call) { return t_thread >= 0 && call->home == t_thread; }

// Takes g_mutex unless this thread holds it already or needs none.
struct Hold {
  bool taken = false;
  explicit Hold(bool need) {
    if (need && !t_locked) {
      g_mutex.lock();
      t_locked = taken = true;
    }
  }
  ~Hold() {
    if (taken) {
      t_locked = false;
      g_mutex.unlock();
    }
  }
};

PoolCall* call_new() {
  if (t_own.free.empty()) return new PoolCall;
  PoolCall* call = t_own.free.back();
  t_own.free.pop_back();
  return call;
}

// A woken thread counts as busy at once, so that the next call posted
// before it runs wakes another. With g_mutex held.
void wake_for(int home) {
  if (home >= 0) {
    g_idle[home] = false;
    g_wake[home].notify_one();
    return;
  }
  for (int i = 0; i < g_thread_count; i++)
    if (g_idle[i]) {
      g_idle[i] = false;
      g_wake[i].notify_one();
      return;
    }
}

void make_ready(PoolCall* call) {
  if (owned(call)) {
    t_own.ready.push_back(call);
    return;
  }
  Hold hold(true);
  (call->home >= 0 ? g_local[call->home] : g_shared).push_back(call);
  wake_for(call->home);
}

void complete(PoolCall* call);

void alter(PoolCall* call, long change, int fault) {
  Hold hold(!owned(call));
  if (fault) call->fault = 1;
  call->dependencies += change;
  if (call->dependencies != 0) return;
  if (call->started)
    complete(call);
  else
    make_ready(call);
}

// The call and every call it waited on have ended: tell its master.
void complete(PoolCall* call) {
  if (call->summary) *call->summary = call->fault;
  if (call->wait) {
    Hold hold(true);
    call->wait->done = true;
    g_idle[0] = false;
    g_wake[0].notify_one();
  }
  PoolCall* dependent = call->dependent;
  int fault = call->fault;
  t_own.free.push_back(call);
  if (dependent) alter(dependent, -1, fault);
}

void start(PoolCall* call) {
  call->started = true;
  call->dependencies = 1;
}

PoolCall* take_own() {
  if (t_own.ready.empty()) return nullptr;
  PoolCall* call = t_own.ready.front();
  t_own.ready.pop_front();
  start(call);
  return call;
}

// With g_mutex held.
PoolCall* take_queued(int thread) {
  std::deque<PoolCall*>* queue = !g_local[thread].empty() ? &g_local[thread]
                                 : !g_shared.empty()      ? &g_shared
                                                          : nullptr;
  if (!queue) return nullptr;
  PoolCall* call = queue->front();
  queue->pop_front();
  start(call);
  return call;
}

// Runs a taken call without the lock, as pool thread `thread`.
void run(PoolCall* call, int thread) {
  int saved = t_thread;
  t_thread = thread;
  int ok = call->function(call->context, call->instance, (dCallReleaseeID)call);
  alter(call, -1, !ok);
  t_thread = saved;
}

// Serves the thread's own calls, then the queued ones, until done() holds;
// sleeps when there is nothing to run (a deadline ends the sleep).
template <typename Done>
void serve(int thread, Done done, const std::chrono::steady_clock::time_point* deadline) {
  std::unique_lock<std::mutex> lock(g_mutex);
  t_locked = true;
  while (!done()) {
    t_locked = false;
    lock.unlock();
    t_thread = thread;
    for (PoolCall* call; (call = take_own());) run(call, thread);
    t_thread = -1;
    lock.lock();
    t_locked = true;
    if (done()) break;
    PoolCall* call = take_queued(thread);
    if (call) {
      t_locked = false;
      lock.unlock();
      run(call, thread);
      lock.lock();
      t_locked = true;
      continue;
    }
    if (deadline && std::chrono::steady_clock::now() >= *deadline) break;
    g_idle[thread] = true;
    t_locked = false;
    if (deadline)
      g_wake[thread].wait_until(lock, *deadline);
    else
      g_wake[thread].wait(lock);
    t_locked = true;
    g_idle[thread] = false;
  }
  t_locked = false;
}

void worker(int thread, PoolThreadHook begin, PoolThreadEndHook end) {
  int ok = begin ? begin(thread) : 1;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_started++;
    if (!ok) g_start_failed++;
    g_start_done.notify_one();
  }
  if (!ok) return;
  serve(thread, [] { return g_stopping; }, nullptr);
  if (end) end(thread);
}

dMutexGroupID alloc_mutex_group(dThreadingImplementationID, dmutexindex_t count,
                                const char* const*) {
  return (dMutexGroupID) new MutexGroup(count);
}

void free_mutex_group(dThreadingImplementationID, dMutexGroupID group) {
  delete (MutexGroup*)group;
}

void lock_group_mutex(dThreadingImplementationID, dMutexGroupID group, dmutexindex_t index) {
  ((MutexGroup*)group)->mutexes[index].lock();
}

void unlock_group_mutex(dThreadingImplementationID, dMutexGroupID group, dmutexindex_t index) {
  ((MutexGroup*)group)->mutexes[index].unlock();
}

dCallWaitID alloc_call_wait(dThreadingImplementationID) { return (dCallWaitID) new PoolWait; }

void reset_call_wait(dThreadingImplementationID, dCallWaitID wait) {
  Hold hold(true);
  ((PoolWait*)wait)->done = false;
}

void free_call_wait(dThreadingImplementationID, dCallWaitID wait) { delete (PoolWait*)wait; }

// From inside a call the new call is that thread's own; from outside it
// goes to whichever thread is free.
void post_call(dThreadingImplementationID, int* summary, dCallReleaseeID* out_releasee,
               ddependencycount_t dependencies, dCallReleaseeID dependent, dCallWaitID wait,
               dThreadedCallFunction* function, void* context, dcallindex_t instance,
               const char*) {
  PoolCall* call = call_new();
  *call = {function, context, instance, (long)dependencies, false, 0, summary,
           (PoolCall*)dependent, (PoolWait*)wait, t_thread};
  if (summary) *summary = 0;
  if (out_releasee) *out_releasee = (dCallReleaseeID)call;
  if (dependencies == 0) make_ready(call);
}

void alter_call_dependencies(dThreadingImplementationID, dCallReleaseeID target,
                             ddependencychange_t change) {
  alter((PoolCall*)target, (long)change, 0);
}

// The waiter serves as thread 0 until its call is done.
void wait_call(dThreadingImplementationID, int* status, dCallWaitID id,
               const dThreadedWaitTime* timeout, const char*) {
  PoolWait* wait = (PoolWait*)id;
  auto deadline = std::chrono::steady_clock::now();
  if (timeout)
    deadline += std::chrono::seconds(timeout->wait_sec) +
                std::chrono::nanoseconds(timeout->wait_nsec);
  serve(0, [wait] { return wait->done; }, timeout ? &deadline : nullptr);
  Hold hold(true);
  if (status) *status = wait->done ? 1 : 0;
}

unsigned retrieve_thread_count(dThreadingImplementationID) {
  Hold hold(true);
  return (unsigned)g_thread_count;
}

int preallocate(dThreadingImplementationID, ddependencycount_t) { return 1; }

const dThreadingFunctionsInfo FUNCTIONS = {
    sizeof(dThreadingFunctionsInfo),
    alloc_mutex_group,
    free_mutex_group,
    lock_group_mutex,
    unlock_group_mutex,
    alloc_call_wait,
    reset_call_wait,
    free_call_wait,
    post_call,
    alter_call_dependencies,
    wait_call,
    retrieve_thread_count,
    preallocate,
};

int g_pool_marker;

// Each thread takes the next index until none is left, so a thread that
// is slow to wake leaves its share to the others; an ended job is marked
// for the caller, which runs the followers in order.
struct PoolRun {
  PoolJob job;
  void* context;
  int count;
  std::atomic<int> next;
  std::atomic<unsigned char>* ended;
};

// Whole runs of the calling thread's jobs: one run at a time.
std::vector<std::atomic<unsigned char>> g_run_ended;

// The next job, when one is left.
bool run_one(PoolRun* run) {
  int i = run->next.fetch_add(1, std::memory_order_relaxed);
  if (i >= run->count) return false;
  run->job(run->context, i);
  run->ended[i].store(1, std::memory_order_release);
  return true;
}

int run_jobs(void* context, dcallindex_t, dCallReleaseeID) {
  while (run_one((PoolRun*)context)) {
  }
  return 1;
}

int run_done(void*, dcallindex_t, dCallReleaseeID) { return 1; }

}  // namespace

void pool_run(int count, PoolJob job, void* context, PoolJob follow) {
  int threads = pool_threads();
  if (threads > count) threads = count;
  if (threads <= 1) {
    for (int i = 0; i < count; i++) {
      job(context, i);
      if (follow) follow(context, i);
    }
    return;
  }
  if ((int)g_run_ended.size() < count) g_run_ended = std::vector<std::atomic<unsigned char>>(count);
  for (int i = 0; i < count; i++) g_run_ended[i].store(0, std::memory_order_relaxed);
  PoolRun run = {job, context, count, {0}, g_run_ended.data()};
  dThreadingImplementationID id = pool_id();
  PoolWait wait;
  dCallReleaseeID done;
  post_call(id, nullptr, &done, (ddependencycount_t)(threads - 1), nullptr, (dCallWaitID)&wait,
            run_done, nullptr, 0, "done");
  for (int t = 1; t < threads; t++)
    post_call(id, nullptr, nullptr, 0, done, nullptr, run_jobs, &run, 0, "jobs");
  // The caller takes jobs too; while another thread still runs the one the
  // next follower waits for, it gives its core away.
  for (int i = 0; i < count; i++) {
    while (!run.ended[i].load(std::memory_order_acquire))
      if (!run_one(&run)) std::this_thread::yield();
    if (follow) follow(context, i);
  }
  // Calls that no worker took yet end here at once.
  wait_call(id, nullptr, (dCallWaitID)&wait, nullptr, "jobs");
}

int pool_start(int threads, PoolThreadHook begin, PoolThreadEndHook end) {
  // Threads still running when the program ends would end it with a fault.
  static bool stop_at_exit = atexit(pool_stop) == 0;
  (void)stop_at_exit;
  pool_stop();
  if (threads < 1) threads = 1;
  if (threads > POOL_MAX_THREADS) threads = POOL_MAX_THREADS;
  std::unique_lock<std::mutex> lock(g_mutex);
  g_stopping = false;
  g_started = g_start_failed = 0;
  g_thread_count = threads;
  for (int i = 1; i < threads; i++) g_workers.emplace_back(worker, i, begin, end);
  g_start_done.wait(lock, [threads] { return g_started == threads - 1; });
  int failed = g_start_failed;
  lock.unlock();
  if (failed) {
    orba_log("Physics threads: %d of %d workers could not start\n", failed, threads - 1);
    pool_stop();
    return 0;
  }
  return 1;
}

void pool_stop() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_stopping = true;
    for (int i = 0; i < g_thread_count; i++) g_wake[i].notify_one();
  }
  for (std::thread& t : g_workers) t.join();
  std::lock_guard<std::mutex> lock(g_mutex);
  g_workers.clear();
  g_thread_count = 1;
  g_stopping = false;
}

int pool_threads() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_thread_count;
}

const dThreadingFunctionsInfo* pool_functions() { return &FUNCTIONS; }

dThreadingImplementationID pool_id() { return (dThreadingImplementationID)&g_pool_marker; }
