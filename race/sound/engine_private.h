// Between the synthesis and the set and table reader, nothing more.
#pragma once

#include "race/sound/engine_synth.h"

// The state fields at their opening values, with a copy of set.
void sound_voice_reset(EngineVoice* voice, const EngineSoundSet* set);
// A looping, playing, silent platform voice when audio is open.
void sound_voice_open_platform(EngineVoice* voice);
// All four players on the first cell, silent.
void sound_voice_point_players(EngineVoice* voice);
// The built-in data is made again at the next use.
void sound_builtin_forget();
