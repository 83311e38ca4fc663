// Our own thread pool behind ODE's threading interface. A call posted from
// inside another call runs on that call's thread, after the calls posted
// there before it; only calls posted from outside (the world step's island
// searches) go to whichever thread is free. So every call of one island runs
// on one thread in the order it was posted, as it would without threads,
// and islands run side by side: the bits never depend on the count. That
// holds for Debian's ODE 0.16.2, checked by the threads tests of the ride
// harness and the pool; a newer ODE must pass them before it is used.
#pragma once

#include <ode/ode.h>

// Run once on each worker as it starts (0: it cannot serve) and as it ends.
using PoolThreadHook = int (*)(int thread);
using PoolThreadEndHook = void (*)(int thread);

// threads counts the thread that waits for the calls (it runs calls while
// it waits), so threads - 1 workers start; 1 starts none. 0 when a worker
// could not start (told in the log); the pool is then stopped.
int pool_start(int threads, PoolThreadHook begin, PoolThreadEndHook end);
// Joins the workers; nothing may be posted or waited on while it runs.
void pool_stop();
// The threads serving now: 1 when stopped.
int pool_threads();

// The table and the id to hand to ODE (or to call directly).
const dThreadingFunctionsInfo* pool_functions();
dThreadingImplementationID pool_id();

// Runs job(context, i) once for every i < count on the serving threads, the
// caller among them, and returns when every one has ended. Which thread
// runs which i is not fixed: each job must touch only its own state. With
// follow, follow(context, i) runs on the calling thread for i = 0, 1, ...
// in order, each once job i has ended, while later jobs still run: what
// the jobs share is done there. One run at a time, from one thread.
using PoolJob = void (*)(void* context, int index);
void pool_run(int count, PoolJob job, void* context, PoolJob follow = nullptr);
