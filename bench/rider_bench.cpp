// The rider's pose as the drawing builds it for every visible bike, and
// the crashed feet's step, on a bike of the first row over flat ground.
#include <benchmark/benchmark.h>

#include "bike/bike.h"
#include "bike/physics.h"
#include "bike/rider.h"
#include "support/flat_ground.h"

namespace {

struct RiderBench {
  FlatGround ground;
  Bike* bike = nullptr;
  RiderBench() {
    physics_create();
    ground.lay(1);
    bike = bike_create("crf450(2011)", 1, "1", nullptr, nullptr, nullptr, nullptr);
  }
  ~RiderBench() {
    bike_destroy(bike);
    ground.lift();
    physics_destroy();
  }
};

void BM_RiderPoseAndHead(benchmark::State& state) {
  RiderBench bench;
  bench.bike->controls.throttle = 0.5f;
  RiderBody rider;
  RiderPose pose;
  float head[3], rotation[9];
  for (auto _ : state) {
    rider_body_read(bench.bike->bodies[BODY_RIDER], &rider);
    rider_pose_arms(bench.bike, &rider, &pose);
    rider_pose_legs(bench.bike, &rider, &pose);
    bikedraw_head_orientation(bench.bike, &rider, head, rotation);
    benchmark::DoNotOptimize(pose);
    benchmark::DoNotOptimize(rotation);
  }
}
BENCHMARK(BM_RiderPoseAndHead);

void BM_RiderFeetStepCrashed(benchmark::State& state) {
  RiderBench bench;
  Bike* bike = bench.bike;
  RiderBody rider;
  rider_body_read(bike->bodies[BODY_RIDER], &rider);
  for (auto _ : state) {
    // A fresh fall each time, so that the feet never come to rest.
    bike->crash_timer = 300;
    for (int k = 0; k < 3; k++) {
      bike->left_foot[k] = rider.position[k] - 0.5f;
      bike->right_foot[k] = rider.position[k] + 0.5f;
      bike->left_foot_vel[k] = bike->right_foot_vel[k] = 3.0f;
    }
    rider_feet_step(bike, &rider);
    benchmark::DoNotOptimize(bike->left_foot);
  }
}
BENCHMARK(BM_RiderFeetStepCrashed);

}  // namespace
