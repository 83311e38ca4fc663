#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "base/util/rmd160.h"

namespace {

// Throughput over a buffer large enough to leave the caches, fed in the
// 64 KiB pieces a file reader would hand over.
void BM_Rmd160(benchmark::State& state) {
  const size_t total = (size_t)state.range(0);
  std::vector<uint8_t> data(total);
  uint32_t x = 2463534242u;
  for (uint8_t& b : data) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = (uint8_t)x;
  }
  for (auto _ : state) {
    Rmd160Context context;
    rmd160_init(&context);
    for (size_t at = 0; at < total; at += 65536) {
      size_t piece = total - at < 65536 ? total - at : 65536;
      rmd160_update(&context, data.data() + at, piece);
    }
    rmd160_final(&context);
    benchmark::DoNotOptimize(context.digest);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)total);
}
BENCHMARK(BM_Rmd160)->Arg(64)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
