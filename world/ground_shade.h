// The ground's per-sample shading: the colour that the sun and the ambient
// light give a sample, from its eight-neighbour normal and its shadow. The
// track generator bakes it and the editor's re-shading recomputes it with
// this one function, so an untouched area keeps its bytes.
#pragma once

#include <cstdint>

struct Terrain;

// Shading of sample (x, z) (clamped into the field) at half scale (128 is
// 1.0): sun is the unit sun vector; the shadow amount is read from the
// terrain's shadows when it has them.
void ground_shade_sample(const Terrain* terrain, int x, int z, const float* sun,
                         const float* sun_color, const float* ambient, uint8_t* rgb);
