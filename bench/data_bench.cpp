// Data streams: "%f" scanning from plain and gzip files, and single-byte
// reads of gzip data beside zcat of the same file.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/data/stream.h"

namespace {

constexpr int NUMBERS = 1000000;

struct BenchFiles {
  std::string folder, plain, gz;
  size_t bytes = 0;
};

// A million short decimal numbers, as plain text and gzip, made once, in a
// folder of this process's own: benchmark processes run side by side, and
// one writing the files while another reads them gives short counts.
const BenchFiles& bench_files() {
  static BenchFiles files = [] {
    BenchFiles made;
    char pattern[] = "/tmp/rutline-data-bench-XXXXXX";
    if (!mkdtemp(pattern)) return made;
    made.folder = pattern;
    made.plain = made.folder + "/numbers.txt";
    made.gz = made.folder + "/numbers-packed.txt.gz";
    std::string text;
    uint32_t state = 12345;
    for (int i = 0; i < NUMBERS; i++) {
      state = state * 1664525u + 1013904223u;
      char number[32];
      snprintf(number, sizeof number, "%.3f%c", (state >> 8) / 4096.0 - 2048.0,
               i % 8 == 7 ? '\n' : ' ');
      text += number;
    }
    FILE* out = fopen(made.plain.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), out);
    fclose(out);
    gzFile packed = gzopen(made.gz.c_str(), "wb6");
    gzwrite(packed, text.data(), (unsigned)text.size());
    gzclose(packed);
    made.bytes = text.size();
    return made;
  }();
  static struct Removal {
    ~Removal() {
      std::error_code ignored;
      if (!files.folder.empty()) std::filesystem::remove_all(files.folder, ignored);
    }
  } removal;
  return files;
}

void scan_floats(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    DataStream* stream = data_open(path.c_str(), "rb");
    float value = 0, sum = 0;
    int count = 0;
    while (stream_scanf(stream, "%f", &value) == 1) {
      sum += value;
      count++;
    }
    data_close(stream);
    benchmark::DoNotOptimize(sum);
    if (count != NUMBERS) state.SkipWithError("wrong count");
  }
  state.SetItemsProcessed(state.iterations() * NUMBERS);
  state.SetBytesProcessed(state.iterations() * (int64_t)bench_files().bytes);
}

void BM_ScanfFloatPlain(benchmark::State& state) { scan_floats(state, bench_files().plain); }
void BM_ScanfFloatGzip(benchmark::State& state) {
  std::string gz = bench_files().gz;
  scan_floats(state, gz.substr(0, gz.size() - 3));  // found through the ".gz" fallback
}

void BM_GetcGzip(benchmark::State& state) {
  std::string gz = bench_files().gz;
  std::string name = gz.substr(0, gz.size() - 3);
  for (auto _ : state) {
    DataStream* stream = data_open(name.c_str(), "rb");
    size_t count = 0;
    unsigned sum = 0;
    for (int c; (c = stream_getc(stream)) >= 0; count++) sum += (unsigned)c;
    data_close(stream);
    benchmark::DoNotOptimize(sum);
    if (count != bench_files().bytes) state.SkipWithError("wrong size");
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)bench_files().bytes);
}

// zcat inflating the same file into a pipe that this process drains.
void BM_ZcatGzip(benchmark::State& state) {
  std::string command = "zcat '" + bench_files().gz + "'";
  static char block[65536];
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    size_t count = 0;
    while (size_t got = fread(block, 1, sizeof block, pipe)) count += got;
    pclose(pipe);
    if (count != bench_files().bytes) state.SkipWithError("wrong size");
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)bench_files().bytes);
}

}  // namespace

BENCHMARK(BM_ScanfFloatPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanfFloatGzip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetcGzip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZcatGzip)->Unit(benchmark::kMillisecond)->UseRealTime();
