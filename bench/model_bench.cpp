// Skinning a rider-sized mesh: 2000 vertices over a 9-bone skeleton, done
// for every rider every frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "base/gfx/model.h"
#include "base/gfx/model_draw.h"

namespace {

const int VERTICES = 2000;
const int BONES = 9;

// A WM2 mesh whose vertices each lean on `influences` bones (the rest 0).
Model* skinned_mesh(int influences) {
  char path[] = "/tmp/rutline-bench-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return nullptr;
  FILE* out = fdopen(fd, "w");
  fprintf(out, "WM2\n%d bench\n16 1 1 1 1 %d %d\n", BONES, VERTICES, VERTICES - 2);
  srand(7);
  for (int i = 0; i < VERTICES; i++) {
    float a = (float)i * 0.01f;
    fprintf(out, "%f %f %f %f %f 0 %f %f", cosf(a), (float)i * 0.001f, sinf(a), cosf(a),
            sinf(a), (float)(i % 17) / 17, (float)(i % 13) / 13);
    // Limbs lie in runs of vertices, as in a real rider mesh.
    int first = i * BONES / VERTICES;
    for (int k = 0; k < BONES; k++) {
      int offset = (k - first + BONES) % BONES;
      fprintf(out, " %d", offset < influences ? 1 + rand() % 9 : 0);
    }
    fprintf(out, "\n");
  }
  for (int i = 0; i + 2 < VERTICES; i++) fprintf(out, "%d %d %d\n", i, i + 1, i + 2);
  fclose(out);
  Model* model = model_read(path);
  unlink(path);
  return model;
}

// Each bone turned a little about its own axis and moved a little.
void pose(float* rest, float* origins, float* rotations) {
  for (int k = 0; k < BONES; k++) {
    float a = 0.1f * (float)(k + 1), c = cosf(a), s = sinf(a);
    float* r = rotations + 9 * k;
    const float m[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
    for (int j = 0; j < 9; j++) r[j] = m[j];
    for (int j = 0; j < 3; j++) {
      rest[3 * k + j] = 0.1f * (float)(k + j);
      origins[3 * k + j] = rest[3 * k + j] + 0.05f;
    }
  }
}

void BM_ModelSkin(benchmark::State& state) {
  Model* model = skinned_mesh((int)state.range(0));
  if (!model) {
    state.SkipWithError("mesh did not read");
    return;
  }
  float rest[3 * BONES], origins[3 * BONES], rotations[9 * BONES];
  pose(rest, origins, rotations);
  for (auto _ : state) {
    model_mesh_skin(model, rest, origins, rotations, BONES);
    benchmark::DoNotOptimize(model->positions[0]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * VERTICES);
  model_lod_chain_free(model);
}
// Bones per vertex with a weight above 0: a rider's usual two, and all nine.
BENCHMARK(BM_ModelSkin)->Arg(2)->Arg(BONES)->Unit(benchmark::kMicrosecond);

}  // namespace
