// The state frame per bike: packing a live bike, and what the network
// client does for every remote rider each tick (apply, then extrapolate).
#include <benchmark/benchmark.h>

#include "bike/bike.h"
#include "bike/bike_state.h"
#include "bike/physics.h"
#include "race/race.h"
#include "support/flat_ground.h"

namespace {

struct StateBench {
  FlatGround ground;
  Bike* bike = nullptr;
  StateBench() {
    physics_create();
    ground.lay(1, 0);
    bike = bike_create("crf450(2011)", 1, "1", nullptr, nullptr, nullptr, nullptr);
    bike_translate(bike, 600, 1, 700);
    g_tick = 100;
  }
  ~StateBench() {
    bike_destroy(bike);
    ground.lift();
    g_tick = 0;
    physics_destroy();
  }
};

void BM_BikeStateEncode(benchmark::State& state) {
  StateBench bench;
  uint8_t frame[BIKE_STATE_BYTES];
  for (auto _ : state) {
    bikestate_encode(bench.bike, frame);
    benchmark::DoNotOptimize(frame);
  }
}
BENCHMARK(BM_BikeStateEncode);

void BM_BikeStateApplyExtrapolate(benchmark::State& state) {
  StateBench bench;
  uint8_t frame[BIKE_STATE_BYTES];
  bikestate_encode(bench.bike, frame);
  for (auto _ : state) {
    bikestate_apply(bench.bike, frame, 5, 4);
    bike_extrapolate(bench.bike, 2);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BikeStateApplyExtrapolate);

}  // namespace
