// The platform layer's one public interface for the game.
#pragma once

#include "platform/log.h"
#include "platform/audio.h"
