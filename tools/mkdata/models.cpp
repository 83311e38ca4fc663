// Sample models: a WM1 ball with two coarser level-of-detail variants (one
// of them gzip-compressed) and a WM2 tube skinned to a nine-bone chain.
#include <cmath>
#include <string>

#include "tools/mkdata/mkdata.h"

namespace {

const double PI = 3.14159265358979323846;

// One mesh header: material, alpha, colour, counts.
std::string mesh_header(const char* material, const char* alpha_rgb, int vertices,
                        int triangles) {
  return mkdata_format("%s %s %d %d\n", material, alpha_rgb, vertices, triangles);
}

// A ball of the given radius: rings x (sides + 1) vertices (the seam
// doubled so that u runs 0..1), normals outward.
std::string ball(const char* material, const char* alpha_rgb, double radius, int sides,
                 int rings) {
  int vertices = (rings + 1) * (sides + 1);
  int triangles = 2 * rings * sides;
  std::string text = mesh_header(material, alpha_rgb, vertices, triangles);
  for (int r = 0; r <= rings; r++) {
    double polar = PI * r / rings;
    for (int s = 0; s <= sides; s++) {
      double azimuth = 2 * PI * s / sides;
      double nx = sin(polar) * cos(azimuth), ny = cos(polar), nz = sin(polar) * sin(azimuth);
      text += mkdata_format("%.5f %.5f %.5f %.5f %.5f %.5f %.5f %.5f\n", radius * nx,
                            radius * ny, radius * nz, nx, ny, nz, (double)s / sides,
                            (double)r / rings);
    }
  }
  for (int r = 0; r < rings; r++) {
    for (int s = 0; s < sides; s++) {
      int a = r * (sides + 1) + s, b = a + sides + 1;
      text += mkdata_format("%d %d %d\n%d %d %d\n", a, a + 1, b, a + 1, b + 1, b);
    }
  }
  return text;
}

// A lit ball under a thin reflective coat.
std::string ball_model(int sides, int rings) {
  return "WM1\n" + ball("32", "1 0.8 0.8 0.8", 1.0, sides, rings) +
         ball("-1", "0.5 1 1 1", 1.02, sides, rings);
}

const int BONES = 9;

// A tube one foot high per bone along y, with rings at every half foot;
// each ring leans on the bones whose middles lie within a foot of it.
std::string skinned_tube() {
  const int sides = 8, rings = 2 * BONES + 1;
  int vertices = rings * (sides + 1), triangles = 2 * (rings - 1) * sides;
  std::string text = mkdata_format("WM2\n%d chain\n", BONES);
  text += mesh_header("16", "1 0.9 0.7 0.5", vertices, triangles);
  for (int r = 0; r < rings; r++) {
    double y = 0.5 * r;
    for (int s = 0; s <= sides; s++) {
      double azimuth = 2 * PI * s / sides;
      double nx = cos(azimuth), nz = sin(azimuth);
      text += mkdata_format("%.5f %.5f %.5f %.5f 0 %.5f %.5f %.5f", 0.25 * nx, y, 0.25 * nz,
                            nx, nz, (double)s / sides, y / BONES);
      for (int k = 0; k < BONES; k++) {
        double w = 1.0 - fabs(y - (k + 0.5));
        text += mkdata_format(" %.3f", w > 0 ? w : 0.0);
      }
      text += "\n";
    }
  }
  for (int r = 0; r + 1 < rings; r++) {
    for (int s = 0; s < sides; s++) {
      int a = r * (sides + 1) + s, b = a + sides + 1;
      text += mkdata_format("%d %d %d\n%d %d %d\n", a, b, a + 1, a + 1, b, b + 1);
    }
  }
  return text;
}

int make_models(DataPackage* package) {
  return mkdata_write(package, "models/sample.wm", ball_model(24, 12)) &&
         mkdata_write(package, "models/sample_lod4.wm", ball_model(12, 6)) &&
         mkdata_write(package, "models/sample_lod6.wm.gz", mkdata_gzip(ball_model(6, 3))) &&
         mkdata_write(package, "models/skinned.wm", skinned_tube());
}

}  // namespace

MKDATA_GENERATOR("models", make_models);
