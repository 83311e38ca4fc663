// The main track's ground, made once per run for every generator that
// needs it (the track's files, its seed lines).
#pragma once

#include "tools/trackgen/trackgen.h"

const TrackGround& mkdata_main_ground();
