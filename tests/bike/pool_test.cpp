// The pool's own rules, through ODE's threading table without a world:
// sub-calls stay on their poster's thread in posting order, islands run
// side by side, a call waits for its dependencies, faults reach the
// master, the count changes between steps, a worker that cannot start
// stops the pool, and a run of jobs shares them among the threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "bike/pool.h"

namespace {

const dThreadingFunctionsInfo* F() { return pool_functions(); }
dThreadingImplementationID ID() { return pool_id(); }

// One "island": a call from outside that posts its stages from inside,
// each stage noting its thread and order; a last stage depends on them.
struct Island {
  int index;
  std::atomic<int>* started;
  int needed;  // islands that must have started before any goes on
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::mutex lock;
  int fail_stage = -1;
};

int stage(void* context, dcallindex_t instance, dCallReleaseeID) {
  Island* island = (Island*)context;
  std::lock_guard<std::mutex> hold(island->lock);
  island->order.push_back((int)instance);
  island->threads.push_back(std::this_thread::get_id());
  return (int)instance != island->fail_stage;
}

int island_start(void* context, dcallindex_t, dCallReleaseeID self) {
  Island* island = (Island*)context;
  island->started->fetch_add(1);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (island->started->load() < island->needed && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  stage(context, 0, self);
  // The last stage waits for stages 1..4, and the island waits for it.
  dCallReleaseeID last;
  F()->alter_call_dependencies_count(ID(), self, 1);
  F()->post_call(ID(), nullptr, &last, 4, self, nullptr, stage, island, 5, "last");
  for (int k = 1; k <= 4; k++)
    F()->post_call(ID(), nullptr, nullptr, 0, last, nullptr, stage, island, k, "stage");
  return 1;
}

// Posts the islands as ODE posts its island searches, and waits.
int step(std::vector<Island>& islands, int* fault) {
  dCallWaitID wait = F()->alloc_call_wait(ID());
  dCallReleaseeID group;
  F()->post_call(ID(), fault, &group, 1, nullptr, wait, stage, &islands[0], 100, "group");
  for (Island& island : islands) {
    F()->alter_call_dependencies_count(ID(), group, 1);
    F()->post_call(ID(), nullptr, nullptr, 0, group, nullptr, island_start, &island, 0, "island");
  }
  F()->alter_call_dependencies_count(ID(), group, -1);
  int status = 0;
  F()->wait_call(ID(), &status, wait, nullptr, "step");
  F()->free_call_wait(ID(), wait);
  return status;
}

struct Pool : testing::Test {
  void TearDown() override { pool_stop(); }
};

TEST_F(Pool, EachIslandStaysOnOneThreadInPostingOrderAndIslandsRunSideBySide) {
  for (int threads : {1, 2, 4, 9}) {
    ASSERT_EQ(pool_start(threads, nullptr, nullptr), 1);
    EXPECT_EQ(pool_threads(), threads);
    EXPECT_EQ((int)F()->retrieve_thread_count(ID()), threads);
    std::atomic<int> started{0};
    std::vector<Island> islands(12);
    for (int i = 0; i < 12; i++) {
      islands[i].index = i;
      islands[i].started = &started;
      islands[i].needed = threads < 4 ? threads : 4;
    }
    int fault = -1;
    ASSERT_EQ(step(islands, &fault), 1) << threads;
    EXPECT_EQ(fault, 0);
    std::vector<std::thread::id> used;
    for (Island& island : islands) {
      // The group's own stage (100) runs after every island, on island 0's
      // record; the rest is the island's, in order, on one thread.
      std::vector<int> order = island.order;
      if (island.index == 0) {
        ASSERT_EQ(order.back(), 100);
        order.pop_back();
        island.threads.pop_back();
      }
      EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5})) << threads << " " << island.index;
      for (auto id : island.threads) EXPECT_EQ(id, island.threads[0]) << island.index;
      bool seen = false;
      for (auto id : used) seen |= id == island.threads[0];
      if (!seen) used.push_back(island.threads[0]);
    }
    // Every island waited until four (or all threads') had started.
    EXPECT_GE((int)used.size(), threads < 4 ? threads : 4) << threads;
  }
}

TEST_F(Pool, AFailedCallIsTheMastersFaultAndTheRestStillRuns) {
  ASSERT_EQ(pool_start(3, nullptr, nullptr), 1);
  std::atomic<int> started{0};
  std::vector<Island> islands(3);
  for (Island& island : islands) island.started = &started, island.needed = 1;
  islands[1].index = 1;
  islands[1].fail_stage = 3;
  int fault = -1;
  ASSERT_EQ(step(islands, &fault), 1);
  EXPECT_EQ(fault, 1);
  EXPECT_EQ(islands[2].order.size(), 6u);
  // The next step starts clean.
  islands = std::vector<Island>(2);
  for (Island& island : islands) island.started = &started, island.needed = 1;
  ASSERT_EQ(step(islands, &fault), 1);
  EXPECT_EQ(fault, 0);
}

int never(void*, dcallindex_t, dCallReleaseeID) { return 1; }

TEST_F(Pool, AWaitWithATimeOutReturnsWhileTheCallWaitsForADependency) {
  ASSERT_EQ(pool_start(2, nullptr, nullptr), 1);
  dCallWaitID wait = F()->alloc_call_wait(ID());
  dCallReleaseeID call;
  int fault = -1;
  F()->post_call(ID(), &fault, &call, 1, nullptr, wait, never, nullptr, 0, "held");
  dThreadedWaitTime zero = {0, 0}, short_time = {0, 20000000};
  int status = -1;
  F()->wait_call(ID(), &status, wait, &zero, "poll");
  EXPECT_EQ(status, 0);
  F()->wait_call(ID(), &status, wait, &short_time, "short");
  EXPECT_EQ(status, 0);
  F()->alter_call_dependencies_count(ID(), call, -1);
  F()->wait_call(ID(), &status, wait, nullptr, "done");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(fault, 0);
  F()->reset_call_wait(ID(), wait);
  F()->wait_call(ID(), &status, wait, &zero, "reset");
  EXPECT_EQ(status, 0);
  F()->free_call_wait(ID(), wait);
}

std::atomic<int> g_begun, g_ended;
int begin_unless_second(int thread) {
  g_begun++;
  return thread != 2;
}
int begin_ok(int) { return ++g_begun, 1; }
void end(int) { g_ended++; }

TEST_F(Pool, WorkersStartAndEndThroughTheHooksAndAFailedStartStopsThePool) {
  g_begun = g_ended = 0;
  ASSERT_EQ(pool_start(4, begin_ok, end), 1);
  EXPECT_EQ(g_begun, 3);
  ASSERT_EQ(pool_start(2, begin_ok, end), 1);  // a count change joins the old workers
  EXPECT_EQ(g_ended, 3);
  EXPECT_EQ(pool_threads(), 2);
  pool_stop();
  EXPECT_EQ(g_ended, 4);
  EXPECT_EQ(pool_threads(), 1);

  g_begun = g_ended = 0;
  EXPECT_EQ(pool_start(4, begin_unless_second, end), 0);
  EXPECT_EQ(g_begun, 3);
  EXPECT_EQ(g_ended, 2);  // the one that failed never served
  EXPECT_EQ(pool_threads(), 1);
}

TEST_F(Pool, MutexGroupsLockAcrossThreads) {
  ASSERT_EQ(pool_start(2, nullptr, nullptr), 1);
  dMutexGroupID group = F()->alloc_mutex_group(ID(), 3, nullptr);
  long counter = 0;
  auto bump = [&] {
    for (int i = 0; i < 20000; i++) {
      F()->lock_group_mutex(ID(), group, 2);
      counter++;
      F()->unlock_group_mutex(ID(), group, 2);
    }
  };
  std::thread other(bump);
  bump();
  other.join();
  EXPECT_EQ(counter, 40000);
  F()->free_mutex_group(ID(), group);
}

// Each job counts its index and notes its thread; the first jobs wait
// until `needed` threads have one running, so that a pool that ran them
// one after another would time out instead of passing.
struct Jobs {
  std::vector<std::atomic<int>> runs, ended;
  std::mutex lock;
  std::vector<std::thread::id> threads;
  int needed;
  // Of the followers: the indices in the order they ran, whether each
  // found its job ended, on which threads.
  std::vector<int> followed;
  bool each_after_its_job = true;
  std::vector<std::thread::id> follow_threads;
  explicit Jobs(int count, int needed) : runs(count), ended(count), needed(needed) {}
};

void follow_job(void* context, int index) {
  Jobs* jobs = (Jobs*)context;
  jobs->followed.push_back(index);
  jobs->each_after_its_job &= jobs->ended[index].load() == 1;
  if (jobs->follow_threads.empty() || jobs->follow_threads.back() != std::this_thread::get_id())
    jobs->follow_threads.push_back(std::this_thread::get_id());
}

void count_job(void* context, int index) {
  Jobs* jobs = (Jobs*)context;
  jobs->runs[index]++;
  {
    std::lock_guard<std::mutex> hold(jobs->lock);
    bool seen = false;
    for (auto id : jobs->threads) seen |= id == std::this_thread::get_id();
    if (!seen) jobs->threads.push_back(std::this_thread::get_id());
  }
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    std::lock_guard<std::mutex> hold(jobs->lock);
    if ((int)jobs->threads.size() >= jobs->needed) break;
  }
  jobs->ended[index]++;
}

TEST_F(Pool, RunGivesEveryIndexOnceSideBySideAndFollowsThemInOrder) {
  struct Case {
    int threads, count;
  };
  const Case cases[] = {{1, 5}, {3, 0}, {3, 1}, {3, 200}, {9, 4}, {9, 300}};
  for (const Case& k : cases) {
    if (k.threads > 1) {
      ASSERT_EQ(pool_start(k.threads, nullptr, nullptr), 1);
    } else {
      pool_stop();
    }
    for (int round = 0; round < 2; round++) {
      int needed = std::min(k.threads, std::max(k.count, 1));
      Jobs jobs(k.count, needed);
      // The second round with followers: in order, each after its job, all
      // on the caller.
      pool_run(k.count, count_job, &jobs, round ? follow_job : nullptr);
      if (round) {
        std::vector<int> in_order(k.count);
        for (int i = 0; i < k.count; i++) in_order[i] = i;
        EXPECT_EQ(jobs.followed, in_order) << k.threads << " threads";
        EXPECT_TRUE(jobs.each_after_its_job);
        if (k.count > 0) {
          EXPECT_EQ(jobs.follow_threads, std::vector<std::thread::id>{std::this_thread::get_id()});
        }
      }
      for (int i = 0; i < k.count; i++)
        ASSERT_EQ(jobs.runs[i].load(), 1) << k.threads << " threads, index " << i;
      if (k.count > 0) {
        EXPECT_GE((int)jobs.threads.size(), needed) << k.threads << " threads";
      }
      if (k.threads == 1) {
        EXPECT_EQ(jobs.threads, std::vector<std::thread::id>{std::this_thread::get_id()});
      }
    }
  }
}

}  // namespace
