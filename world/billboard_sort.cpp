#include "world/billboard_sort.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "world/objects.h"

namespace {

struct Edges {
  float left[2], right[2];  // (x, z) from the eye
};

Edges edges_of(const Billboard& b, const float* eye, const float* right) {
  float h = 0.5f * b.width_factor * b.height;
  return {{b.x - right[0] * h - eye[0], b.z - right[2] * h - eye[2]},
          {b.x + right[0] * h - eye[0], b.z + right[2] * h - eye[2]}};
}

float cross(const float* u, const float* v) { return u[0] * v[1] - u[1] * v[0]; }

bool overlap(const Edges& c, const Edges& k) {
  return !(cross(k.right, c.left) >= 0 || cross(c.right, k.left) >= 0);
}

}  // namespace

int billboard_key(float depth) {
  double key = static_cast<double>(depth) * 1024.0 + 16777216.0;
  if (!(key >= 0.0)) return 0;  // also NaN
  if (key >= 2147483647.0) return 2147483647;
  return static_cast<int>(key);  // truncation is floor from 0 up
}

int billboard_list(Billboard* boards, int count, const float* eye, const float* back, int* list) {
  int camera = billboard_key(back[0] * eye[0] + back[1] * eye[1] + back[2] * eye[2]);
  int n = 0;
  for (int i = 0; i < count; i++) {
    Billboard& b = boards[i];
    if (b.texture == 0 || b.a == 0) continue;
    // A particle is held back by its size, so that it sorts by its middle.
    float e = i < PARTICLE_POOL ? b.width_factor * b.height : 0.0f;
    b.sort_key = billboard_key(back[0] * b.x + back[1] * b.y + back[2] * b.z + e);
    if (b.sort_key < camera) list[n++] = i;
  }
  return n;
}

void billboard_radix_sort(const Billboard* boards, int* list, int count) {
  // The keys travel with the entries in a compact buffer, so that each
  // pass reads them in order instead of through the billboards.
  static std::vector<uint64_t> buffers[2];
  for (std::vector<uint64_t>& b : buffers)
    if (b.size() < static_cast<size_t>(count)) b.resize(count);
  uint64_t* from = buffers[0].data();
  uint64_t* to = buffers[1].data();
  for (int i = 0; i < count; i++)
    from[i] = static_cast<uint64_t>(static_cast<uint32_t>(boards[list[i]].sort_key)) << 32 |
              static_cast<uint32_t>(list[i]);
  for (int shift = 32; shift < 64; shift += 8) {
    int starts[257] = {};
    for (int i = 0; i < count; i++) starts[((from[i] >> shift) & 255) + 1]++;
    // A byte that every key shares leaves the order as it is.
    if (count == 0 || starts[((from[0] >> shift) & 255) + 1] == count) continue;
    for (int b = 0; b < 256; b++) starts[b + 1] += starts[b];
    for (int i = 0; i < count; i++) to[starts[(from[i] >> shift) & 255]++] = from[i];
    std::swap(from, to);
  }
  for (int i = 0; i < count; i++) list[i] = static_cast<int>(from[i] & 0xFFFFFFFFu);
}

void billboard_batch(const Billboard* boards, int* list, int lookahead, const float* eye,
                     const float* right) {
  if (lookahead <= 1) return;
  for (int p = 0; list[p] != -1; p++) {
    int texture = boards[list[p]].texture;
    int j = 1;
    for (; j < lookahead; j++) {
      int e = list[p + j];
      if (e == -1) {
        j = lookahead;
        break;
      }
      if (boards[e].texture == texture) break;
    }
    if (j >= lookahead || j == 1) continue;
    int mover = list[p + j];
    Edges c = edges_of(boards[mover], eye, right);
    bool blocked = false;
    for (int k = p + 1; k < p + j && !blocked; k++)
      blocked = overlap(c, edges_of(boards[list[k]], eye, right));
    if (blocked) continue;
    memmove(&list[p + 2], &list[p + 1], static_cast<size_t>(j - 1) * sizeof(int));
    list[p + 1] = mover;
  }
}
