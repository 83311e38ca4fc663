// Engine sound: one voice per rider slot.
#pragma once

#include "base/util/constants.h"

// One slot's engine-sound state.
struct EngineVoice {
  // 0 silences the engine: a played rider whose demo frames ran out.
  float presence_factor;
};

extern EngineVoice g_engine_voices[RIDER_SLOTS];
