// The ground mesh: a quadtree over the height field, split near the camera
// and where the ground is rough, drawn as triangle fans around node
// centres with the composed ground textures of the clip windows.
#pragma once

struct Terrain;

// Builds the split bits for camera_eye and camera_forward and draws the
// ground with the current matrices; advances frame_counter.
void ground_draw(Terrain* terrain);
// Its two halves: the walk, which lays the frame's fans out without any
// GL call, and the drawing of what it laid out.
void ground_draw_prepare(Terrain* terrain);
void ground_draw_issue(Terrain* terrain);
// End of a frame: a budgeted step of the refine radii and one low-detail
// texture refresh.
void ground_lod_step(Terrain* terrain);
// Brings the radii up to date at once and recentres every texture window.
void ground_lod_rebuild(Terrain* terrain);

// One fan as the walk hands it on: the centre sample first, then the ring,
// as sample indices (x + samples * z), with the texture it lies in.
constexpr int GROUND_FAN_MAX = 10;
struct GroundFan {
  int texture;   // GL id of a clip texture or far block (0 without GL)
  int level;     // clip level 0..5, or 6 for a far block
  int origin_x;  // the texture's corner sample
  int origin_z;
  int span;      // samples per texture side
  int count;
  int samples[GROUND_FAN_MAX];
};
using GroundFanSink = void (*)(Terrain* terrain, const GroundFan* fan, void* user);

// The walk of one frame without GL: camera cell, split bits, forced
// windows, refinement and the fans, back to front, into sink.
void ground_mesh_walk(Terrain* terrain, GroundFanSink sink, void* user);
