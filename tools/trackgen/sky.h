// The sky: one colour function of direction, drawn into the five faces of
// the scene's sky box through its corner table and into the environment
// picture of reflections, so that the faces meet and the sun the lens flare
// points at is in every picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum SkyFace { SKY_NORTH, SKY_EAST, SKY_SOUTH, SKY_WEST, SKY_UP, SKY_FACES };

// Linear RGB in 0..1 seen along dir (any length), with the sun toward sun.
void sky_colour(const float dir[3], const float sun[3], float rgb[3]);
// The direction the sky box shows at texture coordinate (s, t) of a face
// (t = 0 is the picture's first row).
void sky_face_direction(int face, float s, float t, float dir[3]);
// The direction the environment mapping reads at (s, t): up at the centre,
// down on the circle of radius 0.5 and beyond.
void sky_env_direction(float s, float t, float dir[3]);
// RGB rows, top row first, of a face or (face SKY_FACES) the environment.
std::vector<uint8_t> sky_picture(int face, int size, const float sun[3]);
// "P6" picture of the pixels.
std::string sky_ppm(const std::vector<uint8_t>& rgb, int width, int height);
