// What the bike and rider models and their textures share: the texture
// atlases' regions (one layout for every bike texture, one for the wheels,
// the rider and the head), the prefixes of the table with their engine kind,
// and the names of every texture the table and the robot roster load.
#pragma once

#include <string>
#include <vector>

// A region of a texture in pixels, y down from the image's top row.
struct ArtRect {
  int x0, y0, x1, y1;
};

constexpr int BIKE_TEXTURE_SIZE = 512;
constexpr int SMALL_TEXTURE_SIZE = 256;  // wheels, rider body, head

// Bike atlas.
constexpr ArtRect ATLAS_FRAME = {0, 0, 128, 128};
constexpr ArtRect ATLAS_METAL = {128, 0, 256, 128};
constexpr ArtRect ATLAS_RUBBER = {256, 0, 384, 128};
constexpr ArtRect ATLAS_SEAT = {384, 0, 512, 128};
constexpr ArtRect ATLAS_PLASTIC = {0, 128, 512, 384};
constexpr ArtRect ATLAS_PLATE = {0, 384, 256, 512};
constexpr ArtRect ATLAS_ENGINE = {256, 384, 512, 512};
// Wheel atlas.
constexpr ArtRect WHEEL_TYRE = {0, 0, 256, 128};
constexpr ArtRect WHEEL_RIM = {0, 128, 128, 256};
constexpr ArtRect WHEEL_HUB = {128, 128, 256, 256};
// Rider atlas.
constexpr ArtRect RIDER_JERSEY = {0, 0, 256, 128};
constexpr ArtRect RIDER_PANTS = {0, 128, 128, 256};
constexpr ArtRect RIDER_GEAR = {128, 128, 256, 224};  // gloves and boots
// The plain number panel on the jersey's back, under the rider plate: the
// plate's digits need a quiet ground whatever the jersey's pattern.
constexpr ArtRect RIDER_PANEL = {128, 224, 256, 256};
// Head atlas.
constexpr ArtRect HEAD_SHELL = {0, 0, 256, 192};
constexpr ArtRect HEAD_TRIM = {0, 192, 256, 256};  // peak, goggle frame and strap

struct BikePrefix {
  std::string prefix;  // "crf450"
  bool two_stroke;
};

// The table's prefixes in table order, each once.
std::vector<BikePrefix> bike_art_prefixes();
