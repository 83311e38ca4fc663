/*
 * Tabulates, by personality number, how robots choose lines and react at the start.
 */
#include "race/autopilot/autopilot.h"

const Personality g_personalities[PERSONALITY_COUNT] = {
    {"empty", 0, 0, 0, 0, 0},       {"hawk", 0, 0, 1, 0.2f, 0.4f}, {"lynx", 2, 1, 10, 0.2f, 0.4f},
    {"wolf", 1, 0, 10, 0, 0.1f},    {"tester", 3, 3, 1, 0.2f, 0.4f}};
