// The pieces a track is furnished with, as data: ".wm" models built from
// boxes, prisms and cylinders; pictures painted with a few shapes and a
// fixed hash; ".shp" shapes of spheres.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/trackgen/trackgen.h"

// One mesh of a ".wm" model: material, colour and flat-shaded triangles.
struct WmMesh {
  float material = 24;  // shininess; -2 unlit
  float alpha = 1, r = 1, g = 1, b = 1;
  std::vector<float> vertices;  // x y z nx ny nz u v
  std::vector<int> triangles;
};

// A quad p0 p1 p2 p3 (counter-clockwise seen from outside) with its
// texture corners (u, v) in the same order; v grows up the picture.
void wm_quad(WmMesh* mesh, const float p[4][3], const float uv[4][2]);
// An axis-aligned box; each face maps the rectangle u0..u1, v0..v1.
void wm_box(WmMesh* mesh, const float low[3], const float high[3], float u0 = 0, float v0 = 0,
            float u1 = 1, float v1 = 1);
// A cylinder along y, or along x when along_x, with segments sides.
void wm_cylinder(WmMesh* mesh, const float centre[3], float radius, float length, int segments,
                 bool along_x, float u0 = 0, float u1 = 1);
// "WM1" text of the meshes.
std::string wm_text(const std::vector<WmMesh>& meshes);

// One length of the field's fence ("objects/fence"), laid end to end.
constexpr float PROPS_FENCE_LENGTH = 48.0f;

struct ShapeBall {
  float x, y, z, radius;
};
// ".shp" text: each ball with one friction, stiffness and damping.
std::string shp_text(const std::vector<ShapeBall>& balls, float friction = 0.8f,
                     float stiffness = 25000, float damping = 2500);

// An RGBA picture to paint on, top row first.
struct Canvas {
  int width, height;
  std::vector<uint8_t> rgba;
  Canvas(int w, int h, uint32_t fill = 0);
  // Colours are 0xRRGGBBAA; painting blends by the colour's alpha.
  void rect(float x0, float y0, float x1, float y1, uint32_t colour);
  void ellipse(float cx, float cy, float rx, float ry, uint32_t colour);
  void triangle(const float a[2], const float b[2], const float c[2], uint32_t colour);
  // A line of width w.
  void line(float x0, float y0, float x1, float y1, float w, uint32_t colour);
  // Every covered pixel darkened or lightened by up to amount from a hash.
  void grain(float amount, uint32_t seed);
};

std::string canvas_png(const Canvas& canvas, bool alpha);
std::string canvas_ppm(const Canvas& canvas);

// The pieces every track shares: the start gate, the statues' models,
// pictures and shapes, the billboard and flagger pictures, the lens flare's
// elements and the sky with its sun toward sun.
void props_files(TrackFiles* files, const float sun[3]);
void props_start_gate(TrackFiles* files);
void props_statues(TrackFiles* files);
void props_billboard_pictures(TrackFiles* files);
void props_flagger_pictures(TrackFiles* files);
void props_flare_pictures(TrackFiles* files);
void props_sky(TrackFiles* files, const float sun[3]);
