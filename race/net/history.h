// Remote riders' state frames by tick: per slot the last 128 frames
// received (or, for the own slot, encoded) with their ticks, and the state
// at any tick blended from the two around it. The race tick replays the
// history while spectating and the online recording reads it.
#pragma once

#include <cstdint>

#include "base/util/constants.h"
#include "bike/bike_state.h"

constexpr int FRAME_HISTORY = 128;
// How far behind the race the spectator's replay and the online recording
// run, in ticks.
constexpr int NET_REPLAY_DELAY = 127;

struct FrameHistory {
  int ticks[FRAME_HISTORY];  // -1 = empty
  uint8_t frames[FRAME_HISTORY][BIKE_STATE_BYTES];
  int newest;  // index of the newest entry
};
extern FrameHistory g_frame_history[RIDER_SLOTS];

// Every entry of every slot empty, the index 0.
void net_history_clear();
// Adds the frame as the slot's newest entry unless the newest has that
// tick already; 1 when stored.
int net_history_store(int slot, const uint8_t frame[BIKE_STATE_BYTES], int tick);
// The slot's state at a tick: the entries around it blended, the newest
// for a later tick, the oldest for an earlier one; the live bike when the
// history cannot say (39 zero bytes without a bike). Bit 0 of byte 18 is
// always clear.
void net_history_frame(int slot, uint8_t out[BIKE_STATE_BYTES], int tick);
// Blends two frames field by field on their ranges: t = 0 copies a.
void net_frame_interpolate(uint8_t out[BIKE_STATE_BYTES], const uint8_t a[BIKE_STATE_BYTES],
                           const uint8_t b[BIKE_STATE_BYTES], float t);
