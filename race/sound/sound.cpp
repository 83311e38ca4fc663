// The engine-sound step over the bike and the camera: reads engine speed,
// torque, position and velocities, and hands numbers to the synthesis.
#include "race/sound/sound.h"

#include "base/data/stream.h"
#include "base/gfx/model_draw.h"
#include "bike/bike.h"
#include "bike/drivetrain.h"
#include "world/camera.h"


// With neither a bike nor a name, both arguments go on as null; open_set_file takes a null name as
// empty and goes to the class default.
void sound_engine_open(EngineVoice* voice, const Bike* bike, const char* set_name) {
  const char* engine_class = bike ? bike_get_engine_class(bike) : nullptr;
  if (!set_name && bike) set_name = bike_get_bike_texture_name(bike);
  sound_voice_open(voice, engine_class, set_name);
}

void sound_engine_synthesize(const Bike* bike, EngineVoice* voice, int, float volume) {
  SoundListen listen;
  // Position and velocity come from the bike's frame body; dReal may be double, hence the casts.
  dBodyID frame = bike_get_frame_body(bike);
  const dReal* p = dBodyGetPosition(frame);
  const dReal* v = dBodyGetLinearVel(frame);
  for (int k = 0; k < 3; k++) {
    listen.bike_position[k] = (float)p[k];
    listen.bike_velocity[k] = (float)v[k];
    listen.eye[k] = g_camera.eye[k];
    // Elements 0, 3 and 6: the first column of a 3 by 3 matrix stored row by row.
    listen.right[k] = g_camera.rotation[3 * k];
    listen.listener_velocity[k] = g_listener_vel[k];
  }
  listen.volume = volume;
  // The load depends on the voice's own set, so the voice must have been opened first.
  float load = sound_engine_load(&voice->set, bike_engine_torque(bike));
  sound_engine_frame(voice, bike_get_rpm(bike), load, &listen);
}

// Goes straight to the class default without trying the name chain. The caller closes the stream.
DataStream* sound_default_set_path(const Bike* bike) {
  const char* name = sound_class_default_name(bike_get_engine_class(bike));
  return name ? data_open(name, "rb") : nullptr;
}

void sound_engine_free(EngineVoice* voice) { sound_voice_free(voice); }

void sound_engine_free_tables() { sound_tables_free(); }
