// The font images of the default data, rasterised with FreeType.
#pragma once

#include <cstdint>
#include <vector>

enum class FontImage { MAIN, DIGITS, CONDENSED };

// RGBA pixels, top row first, of one font image; false when the font file
// cannot be read.
bool font_image_rgba(FontImage which, std::vector<uint8_t>* rgba, int* width, int* height);
