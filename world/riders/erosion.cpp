#include "world/riders/erosion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "bike/bike.h"
#include "world/terrain.h"

float g_erode_amount = 0.0f;

namespace {

struct ErosionSettings {
  float lower = 100;        // horizontal force below which nothing happens
  float upper = 200;        // force that puts the mound the full displacement away
  float displacement = 8;   // feet from dip to mound at full force
  float radius = 8;         // of the dip and the mound
  float max_slope = 0.25f;  // steepest rise from dip to mound
};

ErosionSettings g_settings;
bool g_environment_read = false;

constexpr int APPLY_PER_TICK = 4;
constexpr float HOLD_BACK_SQUARED = 100.0f;  // entries wait while the bike is within 10 ft

// The value of a variable when it is set, parses and is finite.
bool environment_value(const char* name, float* value) {
  const char* text = getenv(name);
  float v;
  if (!text || sscanf(text, "%f", &v) != 1 || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// Each force limit is taken on its own; the other values only where they
// keep erosion safe: a radius within the field, nothing negative.
void read_environment() {
  ErosionSettings s;
  float v;
  environment_value("QZ_ERODE_LOWER", &s.lower);
  environment_value("QZ_ERODE_UPPER", &s.upper);
  if (environment_value("QZ_ERODE_DISPLACEMENT", &v) && v >= 0) s.displacement = v;
  if (environment_value("QZ_ERODE_RADIUS", &v) && v > 0 && v <= g_terrain->world_size)
    s.radius = v;
  if (environment_value("QZ_ERODE_MAX_SLOPE", &v) && v >= 0) s.max_slope = v;
  g_settings = s;
}

void queue(Bike* bike, const WheelContact& wheel) {
  const ContactRecord& c = wheel.contact;
  int next = (bike->erosion_write + 1) % EROSION_RING;
  if (!(c.depth > 0.0f) || next == bike->erosion_read) return;
  bike->erosion[bike->erosion_write] = {c.point[0], c.point[2],
                                        static_cast<float>(c.feedback.f1[0]),
                                        static_cast<float>(c.feedback.f1[2])};
  bike->erosion_write = next;
}

// Applies the oldest entry once the bike has left it behind; false when
// it must wait (or the ring is empty), which holds back the later ones.
bool apply_oldest(Bike* bike) {
  if (bike->erosion_read == bike->erosion_write) return false;
  const ErosionEntry e = bike->erosion[bike->erosion_read];
  const dReal* p = dBodyGetPosition(bike_get_frame_body(bike));
  float dx = e.x - static_cast<float>(p[0]), dz = e.z - static_cast<float>(p[2]);
  if (dx * dx + dz * dz < HOLD_BACK_SQUARED) return false;
  bike->erosion_read = (bike->erosion_read + 1) % EROSION_RING;
  const ErosionSettings& s = g_settings;
  float force = std::sqrt(e.fx * e.fx + e.fz * e.fz);
  // A zero force has no direction, and one that is not a number (a
  // broken physics step) none either.
  if (!(force >= s.lower) || force == 0.0f) return true;
  // A band with no width (upper at or below lower) is a step: every force
  // that digs at all digs at full displacement.
  float f = s.upper > s.lower
                ? std::clamp((force - s.lower) / (s.upper - s.lower), 0.0f, 1.0f)
                : 1.0f;
  float d = f * s.displacement;
  float mx = e.x - e.fx / force * d, mz = e.z - e.fz / force * d;
  float h0 = terrain_height(g_terrain, e.x, e.z), h1 = terrain_height(g_terrain, mx, mz);
  if (h1 - h0 > d * s.max_slope) return true;  // no dirt up a steeper rise
  float a = g_erode_amount * 0.0078125f;
  terrain_deform(g_terrain, e.x, e.z, s.radius, -a);
  terrain_deform(g_terrain, mx, mz, s.radius, a);
  return true;
}

}  // namespace

void erosion_step(Bike* bike) {
  queue(bike, bike->front_wheel);
  queue(bike, bike->rear_wheel);
  for (int pass = 0; pass < APPLY_PER_TICK; pass++) {
    if (!g_environment_read) {
      read_environment();
      g_environment_read = true;
    }
    if (!apply_oldest(bike)) break;
  }
}

void erosion_reset_for_test() {
  g_settings = ErosionSettings();
  g_environment_read = false;
}
