// Every bike's engine sound, heard from the camera: a voice per rider
// slot, opened with the bike's sound set at race start and synthesised
// once per displayed frame from the bike's engine and the camera.
#pragma once

#include "base/util/constants.h"
#include "race/sound/engine_synth.h"

struct Bike;
struct DataStream;

extern EngineVoice g_engine_voices[RIDER_SLOTS];

// Opens voice for bike (null: none) with the set name (null: the bike's
// bike texture name), falling back along the name chain to the class
// default and then the built-in set.
void sound_engine_open(EngineVoice* voice, const Bike* bike, const char* set_name);
// One frame of bike's engine into voice; volume is the "volume" setting
// times the frame's factor times 0.1.
void sound_engine_synthesize(const Bike* bike, EngineVoice* voice, int slot, float volume);
// The default set of the bike's engine class, opened; null when none.
DataStream* sound_default_set_path(const Bike* bike);
// Frees the slot voice's platform voice (race start, restart, shutdown).
void sound_engine_free(EngineVoice* voice);
// Frees every loaded table and sample file, at shutdown.
void sound_engine_free_tables();
