// The scene renderer's world half: the view set-up, the sky, the flaggers,
// the statues, the depth-sorted billboards, the learned lines and the lens
// flares. The whole frame (with the riders) is drawn by scene_draw, which
// sits above the bike; every piece here runs between frame begin and end
// on the main thread.
#pragma once

struct Statue;

// "--fugly": a cleared colour buffer instead of the sky.
extern int g_fugly;
// Per-frame counters, zeroed at the start of every scene.
extern int g_stat_billboards;
extern int g_stat_texture_changes;

// Processor time of the last scene's GL-free work, in seconds: the
// flaggers and rider rules, the ground's walk, and the billboards' keys,
// sort and batching. Our own cost of a frame, apart from the GL driver's.
extern double g_stat_scene_cpu_seconds;

// Zeroes every per-frame counter the HUD shows.
void scene_stats_reset();
// The main thread's processor time in seconds, for the figure above.
double scene_clock();

// The view for a camera, in the order the scene uses: the camera into
// g_camera and the terrain; the rotation into the modelview (and the
// programs' environment matrix); the eye's translation; the sun light;
// depth LEQUAL with the alpha test.
void scene_camera_set(const float* eye, const float* rotation);
void scene_rotation_load(const float* rotation);
void scene_translate(const float* eye);
void scene_sun();
void scene_depth_opaque();
// All of the above after the projection, for views without sky and ground.
void scene_view_setup(const float* eye, const float* rotation, float fov);

// The sky box about the eye (or the cleared colour with g_fugly); expects
// the rotation alone in the modelview. Its open bottom is closed with the
// side faces' lowest rows, for eyes that see past the field's edge.
void scene_sky();

// The start and lap flaggers' textures and walk; only with a gate sequence.
void flaggers_start_and_lap();
// Clears every checkpoint's rider-near flag.
void rider_near_clear();
// Marks the gate a rider with gates_passed gates goes for.
void rider_near_mark(int gates_passed);
// Gives each gate flagger its idle or active texture.
void flaggers_gates();
// 1 when the loaded track has a gate sequence.
int scene_has_gate_sequence();

void statue_draw_all(const float* eye);
void statue_draw(Statue* statue, const float* eye, int pass);

// Sort keys, the sorted list and its drawing (step 19 of the scene).
void billboards_draw(const float* eye, const float* rotation);

// The robots' learned lines, only at g_debug_level 2 ("--super-debug").
void learned_lines_draw(const float* eye);

void flare_draw(const float* eye, const float* rotation);
