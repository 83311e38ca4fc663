// The frame history and the blend between two state frames. Blends are
// computed in the frames' own quantised units, so that a value that lands
// exactly on a step stays on it (a wheel at exactly 0 never rounds below 0
// and wraps to the top).
#include "race/net/history.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "race/race.h"

FrameHistory g_frame_history[RIDER_SLOTS];

namespace {

constexpr int SWINGARM_BYTE = 18;
constexpr int STATUS_BYTE = 36;

const struct HistoryStart {
  HistoryStart() { net_history_clear(); }
} g_history_start;

uint32_t get_bytes(const uint8_t* p, int count) {
  uint32_t v = 0;
  for (int i = count - 1; i >= 0; i--) v = v << 8 | p[i];
  return v;
}

void put_bytes(uint8_t* p, int count, uint32_t v) {
  for (int i = 0; i < count; i++) p[i] = (uint8_t)(v >> (8 * i));
}

uint32_t quantise(double q, uint32_t top) {
  double f = std::floor(q);
  if (!(f >= 0)) return 0;
  return f >= top ? top : (uint32_t)f;
}

// One linear field of count bytes.
void blend_linear(uint8_t* out, const uint8_t* a, const uint8_t* b, int at, int count, double t) {
  uint32_t top = count == 4 ? 0xFFFFFFFFu : (1u << (8 * count)) - 1;
  double qa = get_bytes(a + at, count), qb = get_bytes(b + at, count);
  put_bytes(out + at, count, quantise(qa + (qb - qa) * t, top));
}

double quat_part(const uint8_t* p, int i) { return -1.0 + 2.0 * get_bytes(p + 2 * i, 2) / 65535.0; }

// A normalised linear blend, a's sign flipped onto b's side.
void blend_quaternion(uint8_t* out, const uint8_t* a, const uint8_t* b, int at, double t) {
  double qa[4], qb[4], dot = 0;
  for (int i = 0; i < 4; i++) {
    qa[i] = quat_part(a + at, i);
    qb[i] = quat_part(b + at, i);
    dot += qa[i] * qb[i];
  }
  double q[4], norm = 0;
  for (int i = 0; i < 4; i++) {
    if (dot < 0) qa[i] = -qa[i];
    q[i] = qa[i] + (qb[i] - qa[i]) * t;
    norm += q[i] * q[i];
  }
  norm = std::sqrt(norm);
  if (!(norm > 1e-12)) {
    std::memcpy(out + at, a + at, 8);
    return;
  }
  for (int i = 0; i < 4; i++) {
    double v = (q[i] / norm + 1.0) * 0.5 * 65535.0;
    put_bytes(out + at + 2 * i, 2, quantise(v, 65535));
  }
}

// A wheel angle as a fraction of a turn, blended the short way round
// (in steps of 1/255 turn).
void blend_wheel(uint8_t* out, const uint8_t* a, const uint8_t* b, int at, double t) {
  int qa = a[at], qb = b[at];
  // fb < fa - 1/8 turn, and fb > fa + 7/8 turn, in whole steps.
  if (8 * qb < 8 * qa - 255)
    qa -= 255;
  else if (8 * qb > 8 * qa + 7 * 255)
    qb -= 255;
  double v = qa + (double)(qb - qa) * t;
  if (v < 0) v += 255;
  out[at] = (uint8_t)quantise(v, 255);
}

void encode_live(int slot, uint8_t out[BIKE_STATE_BYTES]) {
  const Bike* bike = slot >= 0 && slot < RIDER_SLOTS ? g_bikes[slot] : nullptr;
  if (bike)
    bikestate_encode(bike, out);
  else
    std::memset(out, 0, BIKE_STATE_BYTES);
}

}  // namespace

void net_history_clear() {
  for (FrameHistory& h : g_frame_history) {
    for (int& tick : h.ticks) tick = -1;
    h.newest = 0;
  }
}

int net_history_store(int slot, const uint8_t frame[BIKE_STATE_BYTES], int tick) {
  if (slot < 0 || slot >= RIDER_SLOTS) return 0;
  FrameHistory& h = g_frame_history[slot];
  if (h.ticks[h.newest] == tick) return 0;
  h.newest = (h.newest + 1) % FRAME_HISTORY;
  h.ticks[h.newest] = tick;
  std::memcpy(h.frames[h.newest], frame, BIKE_STATE_BYTES);
  return 1;
}

void net_frame_interpolate(uint8_t out[BIKE_STATE_BYTES], const uint8_t a[BIKE_STATE_BYTES],
                           const uint8_t b[BIKE_STATE_BYTES], float t) {
  if (t == 0) {
    std::memcpy(out, a, BIKE_STATE_BYTES);
    return;
  }
  uint8_t r[BIKE_STATE_BYTES];
  double u = t;
  for (int at : {0, 3, 6}) blend_linear(r, a, b, at, 3, u);  // position
  blend_quaternion(r, a, b, 9, u);                           // frame
  for (int at : {17, 18, 19}) blend_linear(r, a, b, at, 1, u);  // steering, swingarm, fork
  for (int at : {20, 22, 24}) blend_linear(r, a, b, at, 2, u);  // rider offset
  blend_quaternion(r, a, b, 26, u);                             // rider
  blend_wheel(r, a, b, 34, u);
  blend_wheel(r, a, b, 35, u);
  int al = a[STATUS_BYTE] & 15, bl = b[STATUS_BYTE] & 15;
  r[STATUS_BYTE] = (uint8_t)((a[STATUS_BYTE] & 0xF0) | ((int)(al + (bl - al) * u) & 15));
  blend_linear(r, a, b, 37, 2, u);  // rpm
  r[SWINGARM_BYTE] &= 0xFE;
  std::memcpy(out, r, BIKE_STATE_BYTES);
}

void net_history_frame(int slot, uint8_t out[BIKE_STATE_BYTES], int tick) {
  if (slot < 0 || slot >= RIDER_SLOTS) {
    std::memset(out, 0, BIKE_STATE_BYTES);
    return;
  }
  const FrameHistory& h = g_frame_history[slot];
  int k = 0, i = h.newest;
  while (k < FRAME_HISTORY && h.ticks[i] != -1 && h.ticks[i] >= tick) {
    k++;
    i = (i + FRAME_HISTORY - 1) % FRAME_HISTORY;
  }
  int after = (i + 1) % FRAME_HISTORY;  // B, the oldest entry at or after tick
  int b = h.ticks[i], c = h.ticks[after];
  if (k == 0) {
    if (h.ticks[h.newest] == -1)
      encode_live(slot, out);
    else
      std::memcpy(out, h.frames[h.newest], BIKE_STATE_BYTES);
  } else if (k == FRAME_HISTORY) {
    encode_live(slot, out);
  } else if (b == -1 || tick == c) {
    std::memcpy(out, h.frames[after], BIKE_STATE_BYTES);
  } else {
    net_frame_interpolate(out, h.frames[i], h.frames[after], (float)(tick - b) / (float)(c - b));
  }
  out[SWINGARM_BYTE] &= 0xFE;
}
