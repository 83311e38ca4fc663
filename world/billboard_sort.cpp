#include "world/billboard_sort.h"

#include <cmath>
#include <cstdint>
#include <cstring>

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
  double key = std::floor(static_cast<double>(depth) * 1024.0 + 16777216.0);
  if (!(key >= 0.0)) return 0;  // also NaN
  if (key > 2147483647.0) return 2147483647;
  return static_cast<int>(key);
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

void billboard_radix_sort(const Billboard* boards, int* list, int* scratch, int count) {
  int* from = list;
  int* to = scratch;
  for (int shift = 0; shift < 32; shift += 8) {
    int starts[257] = {};
    for (int i = 0; i < count; i++)
      starts[((static_cast<uint32_t>(boards[from[i]].sort_key) >> shift) & 255) + 1]++;
    for (int b = 0; b < 256; b++) starts[b + 1] += starts[b];
    for (int i = 0; i < count; i++) {
      int entry = from[i];
      to[starts[(static_cast<uint32_t>(boards[entry].sort_key) >> shift) & 255]++] = entry;
    }
    int* swap = from;
    from = to;
    to = swap;
  }
  // Four passes end where they began: in list.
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
