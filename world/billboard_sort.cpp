#include "world/billboard_sort.h"

#include <algorithm>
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
  // Every byte's counts in one sweep.
  int starts[4][257] = {};
  for (int i = 0; i < count; i++)
    for (int b = 0; b < 4; b++) starts[b][((from[i] >> (32 + 8 * b)) & 255) + 1]++;
  for (int b = 0; b < 4; b++) {
    int* start = starts[b];
    int shift = 32 + 8 * b;
    // A byte that every key shares leaves the order as it is.
    if (count == 0 || start[((from[0] >> shift) & 255) + 1] == count) continue;
    for (int k = 0; k < 256; k++) start[k + 1] += start[k];
    for (int i = 0; i < count; i++) to[start[(from[i] >> shift) & 255]++] = from[i];
    std::swap(from, to);
  }
  for (int i = 0; i < count; i++) list[i] = static_cast<int>(from[i] & 0xFFFFFFFFu);
}

int billboard_lookahead_clamp(int lookahead) {
  return lookahead < 0 ? 0 : std::min(lookahead, BILLBOARD_LOOKAHEAD_MAX);
}

void billboard_batch(const Billboard* boards, int* list, int lookahead, const float* eye,
                     const float* right) {
  if (lookahead <= 1) return;
  // Textures and edges travel beside the list, so that the window's
  // search and overlap tests read them in order.
  static std::vector<int> textures;
  static std::vector<Edges> edges;
  int count = 0;
  while (list[count] != -1) count++;
  if (textures.size() < static_cast<size_t>(count)) {
    textures.resize(count);
    edges.resize(count);
  }
  for (int i = 0; i < count; i++) {
    textures[i] = boards[list[i]].texture;
    edges[i] = edges_of(boards[list[i]], eye, right);
  }
  for (int p = 0; p < count; p++) {
    // p + lookahead would overflow for a huge window.
    int end = lookahead >= count - p ? count : p + lookahead, j = p + 1;
    while (j < end && textures[j] != textures[p]) j++;
    if (j >= end || j == p + 1) continue;
    const Edges c = edges[j];
    bool blocked = false;
    for (int k = p + 1; k < j && !blocked; k++) blocked = overlap(c, edges[k]);
    if (blocked) continue;
    int mover = list[j], texture = textures[j];
    for (int k = j; k > p + 1; k--) {  // a few places at most
      list[k] = list[k - 1];
      textures[k] = textures[k - 1];
      edges[k] = edges[k - 1];
    }
    list[p + 1] = mover;
    textures[p + 1] = texture;
    edges[p + 1] = c;
  }
}
