// Constants that the world, the bike, race control and the front end share.
#pragma once

// Feet per second squared, pointing down the world's y axis.
constexpr float GRAVITY = 32.0f;

// Races advance in fixed steps of 1/128 s.
constexpr int TICK_RATE = 128;
constexpr float TICK_SECONDS = 1.0f / TICK_RATE;

// Rider slots of a race: local, robot, remote and demo riders together.
constexpr int RIDER_SLOTS = 160;

// A lap count that a timed race has not fixed yet.
constexpr int UNLIMITED_LAPS = 1000000;
