// Contact geometry: the torus kernel per case and in its fallback.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "bike/torus.h"

namespace {

// Times torus_triangle_depth on five fixed poses of one ring, each picked by the benchmark's
// argument, so that the cost of each case shows separately.
constexpr float BIG_R = 1.0f, SMALL_R = 0.3f;

struct TorusPose {
  Vec3 tri[3];
  Vec3 c, a;
};

// The ring reaches 1.0 + 0.3 = 1.3 below its centre at height 1.2, so it dips 0.1 into the plane y
// = 0.
const TorusPose FLAT = {{{-20, 0, -20}, {-20, 0, 40}, {40, 0, -20}}, {0, 1.2f, 0}, {1, 0, 0}};
const TorusPose POSES[] = {
    FLAT,                                                                      // above
    {{FLAT.tri[0], FLAT.tri[1], FLAT.tri[2]}, {0, 0.5f, 0}, {1, 0, 0}},        // crossing
    {{{-1, 0, 0.5f}, {0.3f, 0, 2}, {1, 0, 0.5f}}, {0, 0.5f, 0}, {1, 0, 0}},    // piercing edge
    {{FLAT.tri[0], FLAT.tri[1], FLAT.tri[2]}, {0, -3, 0}, {1, 0, 0}},          // sunk
    {{{0, 0, -5}, {0, 0, 5}, {-10, 0, -5}}, {0.15f, 1.1f, 0}, {0, 0, 1}},      // fallback
};

void BM_TorusTriangleDepth(benchmark::State& state) {
  const TorusPose& p = POSES[state.range(0)];
  Vec3 point, normal;
  for (auto _ : state) {
    float d = torus_triangle_depth(&point, &normal, p.c, p.a, BIG_R, SMALL_R, p.tri);
    benchmark::DoNotOptimize(d);
    benchmark::DoNotOptimize(point);
  }
}
// DenseRange includes both ends, so 0 to 4 must match the five entries of POSES.
BENCHMARK(BM_TorusTriangleDepth)->ArgName("case")->DenseRange(0, 4);

}  // namespace
