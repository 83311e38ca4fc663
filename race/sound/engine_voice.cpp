/*
 * Defines the engine voices shared by the race, one per rider slot.
 */
#include "race/sound/sound.h"

EngineVoice g_engine_voices[RIDER_SLOTS];
