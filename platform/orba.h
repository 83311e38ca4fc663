// The platform layer's one public interface for the game.
#pragma once

#include "platform/audio.h"
#include "platform/devices.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/window.h"
