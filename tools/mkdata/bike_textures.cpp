// The bike, wheel, rider and head textures with their normal and specular
// maps. Every bike texture shares one atlas layout (bike_art.h), so one set
// of texture coordinates serves every prefix; each prefix and each
// alternate gets colours and an abstract pattern of its own. Normal maps
// are in tangent space (x along the tangent, y along n x t), specular maps
// RGBA with alpha the exponent / 128 (255 keeps the material's own).
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/mkdata/bike_art.h"
#include "tools/mkdata/mkdata.h"

namespace {

struct Rgb {
  float r, g, b;
};

Rgb mix(Rgb a, Rgb b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb scale(Rgb a, float s) { return {a.r * s, a.g * s, a.b * s}; }

// A little fixed noise from a coordinate hash, so that flat colours do not
// look printed.
// Blocks of 4 x 4 texels, which keeps the pictures small and quick to pack.
float grain(int x, int y) {
  x /= 4;
  y /= 4;
  uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return ((h ^ (h >> 16)) & 1023) / 1023.0f - 0.5f;
}

struct Canvas {
  int size;
  int channels;
  std::vector<uint8_t> px;
  Canvas(int s, int c) : size(s), channels(c), px((size_t)s * s * c, 255) {}
  void set(int x, int y, Rgb c, float alpha = 1) {
    uint8_t* p = &px[((size_t)y * size + x) * channels];
    const float v[4] = {c.r, c.g, c.b, alpha};
    for (int k = 0; k < channels; k++) p[k] = (uint8_t)lroundf(fminf(fmaxf(v[k], 0), 1) * 255);
  }
  // Paints a region pixel by pixel; s, t run 0..1 across it (t down).
  template <typename F>
  void paint(const ArtRect& r, F&& colour) {
    for (int y = r.y0; y < r.y1; y++)
      for (int x = r.x0; x < r.x1; x++) {
        float s = (x - r.x0 + 0.5f) / (r.x1 - r.x0), t = (y - r.y0 + 0.5f) / (r.y1 - r.y0);
        set(x, y, colour(s, t, x, y));
      }
  }
  std::string png(const std::string& info = "") const {
    MkdataPngExtras extras;
    if (!info.empty()) extras.texts.push_back({"Comment", info});
    return mkdata_png(size, size, channels == 4 ? MKDATA_PNG_RGBA : MKDATA_PNG_RGB, 8, px.data(),
                      extras);
  }
};

// The look of one bike texture.
struct Livery {
  Rgb primary, secondary, frame;
  int pattern;      // 0 bands, 1 chevrons, 2 dots, 3 waves, 4 a flash
  bool plate_tags;  // coloured plates told through the info text
  Rgb plate, digits;
};

// The rider's back number sits on the jersey's panel, the bike's on its
// plates; the digits ("numberforeground") must read on both, so plates and
// the panel are light and digits dark. The digits' rim ("numberbackground")
// is a lighter tint of the plate.
const int BACK_PANEL = 0xf0f0ec;

Rgb rgb(int hex) {
  return {((hex >> 16) & 255) / 255.0f, ((hex >> 8) & 255) / 255.0f, (hex & 255) / 255.0f};
}

// Colours of our own, a different pair for every prefix.
const Livery LIVERIES[] = {
    {rgb(0x1f8a8a), rgb(0xf2e6c8), rgb(0x3a3a3a), 0, false, {}, {}},
    {rgb(0x6b3fa0), rgb(0xc8c8d0), rgb(0x202020), 1, true, rgb(0xd8c8f0), rgb(0x2a1040)},
    {rgb(0x7a2234), rgb(0x9fe3c2), rgb(0x8a8a8a), 2, false, {}, {}},
    {rgb(0x6b7a2a), rgb(0xf5b98f), rgb(0x2a2a2a), 3, false, {}, {}},
    {rgb(0x485866), rgb(0xc6f04a), rgb(0x9a9a9a), 4, true, rgb(0xe4f8b0), rgb(0x1a1a1a)},
    {rgb(0x7d3b6e), rgb(0x8fd3f0), rgb(0x303030), 0, false, {}, {}},
    {rgb(0x2bb3a0), rgb(0xf28fb1), rgb(0xd0d0d0), 1, false, {}, {}},
    {rgb(0x33307a), rgb(0xd9e86a), rgb(0x505050), 2, true, rgb(0xeef4b0), rgb(0x1c1a50)},
    {rgb(0xa34f8f), rgb(0x2a2a2a), rgb(0x202020), 3, false, {}, {}},
    {rgb(0x4d6b3a), rgb(0xe8d0f5), rgb(0x707070), 4, false, {}, {}},
    {rgb(0x8a6a4a), rgb(0x5ad1d1), rgb(0x2a2a2a), 0, false, {}, {}},
    {rgb(0x3d7fa3), rgb(0xf5e04a), rgb(0x222222), 1, false, {}, {}},
    {rgb(0x9a3f3f), rgb(0xe0e0e0), rgb(0x3a3a3a), 2, true, rgb(0xffffff), rgb(0x5a1818)},
    {rgb(0x5a5a8c), rgb(0xffa8a8), rgb(0xa0a0a0), 3, false, {}, {}},
    {rgb(0x2e5e4e), rgb(0xf0c040), rgb(0x1e1e1e), 4, false, {}, {}},
    {rgb(0xb07ad0), rgb(0x204040), rgb(0x404040), 0, false, {}, {}},
    {rgb(0x404a58), rgb(0xff7fd0), rgb(0x202020), 1, true, rgb(0xffd8f0), rgb(0x202830)},
    {rgb(0x5fa05f), rgb(0x402060), rgb(0x2a2a2a), 2, false, {}, {}},
    {rgb(0xc0a070), rgb(0x3050a0), rgb(0x606060), 3, false, {}, {}},
    {rgb(0x704030), rgb(0xa0f0e0), rgb(0x202020), 4, false, {}, {}},
};
constexpr int LIVERY_COUNT = sizeof LIVERIES / sizeof LIVERIES[0];

// Alternates: the prefix's colours turned about, another pattern.
Livery alternate(Livery base, int which) {
  Livery l = base;
  if (which == 1) {
    l.primary = mix(base.secondary, rgb(0x202020), 0.25f);
    l.secondary = base.primary;
  } else {
    l.primary = rgb(0xe8e8e8);
    l.secondary = mix(base.primary, rgb(0x000000), 0.2f);
  }
  l.pattern = (base.pattern + which * 2) % 5;
  l.plate_tags = false;
  return l;
}

// 1 where the pattern shows the secondary colour.
float pattern(int kind, float s, float t) {
  switch (kind) {
    case 0: return fmodf(s * 3 + t * 1.5f, 1.0f) < 0.28f ? 1.0f : 0.0f;
    case 1: return fmodf(s * 4 + fabsf(t - 0.5f) * 3, 1.0f) < 0.3f ? 1.0f : 0.0f;
    case 2: {
      float u = fmodf(s * 8, 1.0f) - 0.5f, v = fmodf(t * 4, 1.0f) - 0.5f;
      return u * u + v * v < 0.09f ? 1.0f : 0.0f;
    }
    case 3: return fabsf(t - 0.5f - 0.22f * sinf(s * 6.2832f * 2)) < 0.12f ? 1.0f : 0.0f;
    // A slanted flash: squares in a band read as digits on the fender.
    default: return fabsf(t - 0.3f - 0.4f * s) < 0.12f ? 1.0f : 0.0f;
  }
}

std::string bike_texture(const Livery& l) {
  Canvas c(BIKE_TEXTURE_SIZE, 3);
  c.paint(ATLAS_FRAME, [&](float, float, int, int) { return l.frame; });
  c.paint(ATLAS_METAL, [&](float, float t, int x, int y) {
    return scale(rgb(0xb8bcc0), 1 + 0.12f * grain(x / 8, y) + 0.05f * sinf(t * 40));
  });
  c.paint(ATLAS_RUBBER, [&](float, float, int x, int y) { return scale(rgb(0x1c1c1c), 1 + 0.3f * grain(x, y)); });
  c.paint(ATLAS_SEAT, [&](float s, float t, int x, int y) {
    float stitch = fabsf(s - 0.5f) > 0.44f || fmodf(t * 6, 1.0f) < 0.04f ? 1.0f : 0.0f;
    return mix(scale(rgb(0x262626), 1 + 0.2f * grain(x, y)), l.secondary, stitch * 0.6f);
  });
  c.paint(ATLAS_PLASTIC, [&](float s, float t, int, int) {
    Rgb base = mix(l.primary, l.secondary, pattern(l.pattern, s, t));
    // A thin dark edge line round the panel art.
    float edge = fminf(fminf(s, 1 - s) * 8, fminf(t, 1 - t) * 4);
    return scale(base, edge < 0.06f ? 0.55f : 1.0f);
  });
  Rgb plate = l.plate_tags ? l.plate : rgb(0xf4f4f4);
  c.paint(ATLAS_PLATE, [&](float s, float t, int, int) {
    float edge = fminf(fminf(s, 1 - s), fminf(t, 1 - t));
    return edge < 0.04f ? l.secondary : plate;
  });
  c.paint(ATLAS_ENGINE, [&](float, float t, int x, int y) {
    return scale(rgb(0x5a5e62), 1 + 0.1f * grain(x, y) + 0.08f * sinf(t * 60));
  });
  std::string info;
  Rgb rim = mix(l.plate, rgb(0xffffff), 0.5f);
  if (l.plate_tags)
    info = mkdata_format("[numberbackground:%.3f,%.3f,%.3f][numberforeground:%.3f,%.3f,%.3f]",
                         rim.r, rim.g, rim.b, l.digits.r, l.digits.g, l.digits.b);
  return c.png(info);
}

// A normal from the slopes of a height field (rows run down the image,
// n x t up it).
Rgb normal_colour(float dhdx, float dhdy) {
  float nx = -dhdx, ny = dhdy, nz = 1;
  float l = sqrtf(nx * nx + ny * ny + nz * nz);
  return {0.5f + 0.5f * nx / l, 0.5f + 0.5f * ny / l, 0.5f + 0.5f * nz / l};
}

template <typename H>
void bumps(Canvas& c, const ArtRect& r, H&& height) {
  c.paint(r, [&](float s, float t, int, int) {
    float ds = 1.0f / (r.x1 - r.x0), dt = 1.0f / (r.y1 - r.y0);
    float dx = (height(s + ds, t) - height(s - ds, t)) * 0.5f;
    float dy = (height(s, t + dt) - height(s, t - dt)) * 0.5f;
    return normal_colour(dx, dy);
  });
}

std::string bike_normal_map() {
  Canvas c(BIKE_TEXTURE_SIZE, 3);
  c.paint({0, 0, BIKE_TEXTURE_SIZE, BIKE_TEXTURE_SIZE}, [](float, float, int, int) {
    return Rgb{0.5f, 0.5f, 1};
  });
  bumps(c, ATLAS_RUBBER, [](float s, float t) { return 2.5f * (sinf(s * 100) * sinf(t * 100) > 0.3f); });
  bumps(c, ATLAS_SEAT, [](float s, float t) { return 1.5f * (fmodf(t * 6, 1.0f) < 0.04f || fabsf(s - 0.5f) > 0.44f); });
  bumps(c, ATLAS_ENGINE, [](float, float t) { return 1.2f * sinf(t * 60); });
  bumps(c, ATLAS_METAL, [](float, float t) { return 0.3f * sinf(t * 40); });
  return c.png();
}

// Wheels: knobbed tyre, rim, hub.
const Rgb RIMS[3] = {rgb(0xc8ccd0), rgb(0xc9a24a), rgb(0x303438)};

float knob(float s, float t) {
  float u = fmodf(t * 28, 1.0f), v = fmodf(s * 6 + (fmodf(t * 28, 2.0f) < 1 ? 0.5f : 0), 1.0f);
  return u > 0.15f && u < 0.75f && v > 0.2f && v < 0.8f ? 1.0f : 0.0f;
}

std::string wheel_texture(int which) {
  Canvas c(SMALL_TEXTURE_SIZE, 3);
  c.paint(WHEEL_TYRE, [](float s, float t, int x, int y) {
    return scale(rgb(0x1e1e1e), 1 + 0.5f * knob(s, t) * 0.6f + 0.2f * grain(x, y));
  });
  c.paint(WHEEL_RIM, [&](float, float, int x, int y) { return scale(RIMS[which], 1 + 0.06f * grain(x, y)); });
  c.paint(WHEEL_HUB, [&](float, float t, int, int) {
    return mix(rgb(0x505458), RIMS[which], t < 0.3f ? 0.5f : 0.0f);
  });
  return c.png();
}

std::string wheel_normal_map() {
  Canvas c(SMALL_TEXTURE_SIZE, 3);
  c.paint({0, 0, SMALL_TEXTURE_SIZE, SMALL_TEXTURE_SIZE}, [](float, float, int, int) {
    return Rgb{0.5f, 0.5f, 1};
  });
  bumps(c, WHEEL_TYRE, [](float s, float t) { return 6 * knob(s, t); });
  return c.png();
}

// Tread dull, rims and hub shiny, each with its exponent in alpha.
std::string wheel_specular_map() {
  Canvas c(SMALL_TEXTURE_SIZE, 4);
  auto fill = [&](const ArtRect& r, Rgb colour, float exponent) {
    c.paint(r, [&](float, float, int, int) { return colour; });
    for (int y = r.y0; y < r.y1; y++)
      for (int x = r.x0; x < r.x1; x++) c.px[((size_t)y * c.size + x) * 4 + 3] = (uint8_t)(exponent / 128 * 255);
  };
  fill(WHEEL_TYRE, rgb(0x101010), 4);
  fill(WHEEL_RIM, rgb(0xe0e0e0), 80);
  fill(WHEEL_HUB, rgb(0x909090), 40);
  return c.png();
}

// Rider gear: jersey, pants, gloves and boots.
struct Kit {
  Rgb jersey, accent, pants, gear;
  int pattern;
};
const Kit KITS[4] = {
    {rgb(0x2d6f8f), rgb(0xf0f0f0), rgb(0x303848), rgb(0x202020), 0},
    {rgb(0xe0e0e0), rgb(0x8040a0), rgb(0x8040a0), rgb(0xf0f0f0), 3},
    {rgb(0x3a8a4a), rgb(0x202020), rgb(0x202020), rgb(0x3a8a4a), 2},
    {rgb(0xd08030), rgb(0x204060), rgb(0x505050), rgb(0x303030), 4},
};

std::string rider_texture(int which) {
  const Kit& k = KITS[which];
  Canvas c(SMALL_TEXTURE_SIZE, 3);
  c.paint(RIDER_JERSEY, [&](float s, float t, int x, int y) {
    return scale(mix(k.jersey, k.accent, pattern(k.pattern, s, t) * 0.85f), 1 + 0.06f * grain(x, y));
  });
  c.paint(RIDER_PANTS, [&](float s, float, int x, int y) {
    return scale(mix(k.pants, k.accent, fabsf(s - 0.5f) < 0.06f ? 1.0f : 0.0f), 1 + 0.06f * grain(x, y));
  });
  c.paint(RIDER_GEAR, [&](float, float t, int x, int y) {
    return scale(mix(k.gear, k.accent, fmodf(t * 4, 1.0f) < 0.12f ? 0.7f : 0.0f), 1 + 0.1f * grain(x, y));
  });
  c.paint(RIDER_PANEL, [&](float, float, int x, int y) { return scale(rgb(BACK_PANEL), 1 + 0.03f * grain(x, y)); });
  return c.png();
}

const Kit HELMETS[4] = {
    {rgb(0xf2f2f2), rgb(0x2d6f8f), rgb(0x181818), {}, 1},
    {rgb(0x8040a0), rgb(0xf0d040), rgb(0x181818), {}, 0},
    {rgb(0x202020), rgb(0x60e0a0), rgb(0x181818), {}, 3},
    {rgb(0xd0d0d0), rgb(0xd05030), rgb(0x181818), {}, 2},
};

std::string head_texture(int which) {
  const Kit& k = HELMETS[which];
  Canvas c(SMALL_TEXTURE_SIZE, 3);
  c.paint(HEAD_SHELL, [&](float s, float t, int x, int y) {
    return scale(mix(k.jersey, k.accent, pattern(k.pattern, s, t)), 1 + 0.04f * grain(x, y));
  });
  c.paint(HEAD_TRIM, [&](float, float, int x, int y) { return scale(k.pants, 1 + 0.2f * grain(x, y)); });
  return c.png();
}

std::string head_normal_map() {
  Canvas c(SMALL_TEXTURE_SIZE, 3);
  c.paint({0, 0, SMALL_TEXTURE_SIZE, SMALL_TEXTURE_SIZE}, [](float, float, int, int) {
    return Rgb{0.5f, 0.5f, 1};
  });
  // Vents across the shell's top.
  bumps(c, HEAD_SHELL, [](float s, float t) { return t > 0.8f && fmodf(s * 10, 1.0f) < 0.3f ? -1.5f : 0.0f; });
  bumps(c, HEAD_TRIM, [](float s, float) { return 0.8f * sinf(s * 150); });
  return c.png();
}

std::string head_specular_map() {
  Canvas c(SMALL_TEXTURE_SIZE, 4);
  c.paint(HEAD_SHELL, [](float, float, int, int) { return rgb(0xd0d0d0); });
  c.paint(HEAD_TRIM, [](float, float, int, int) { return rgb(0x202020); });
  for (int y = 0; y < c.size; y++)
    for (int x = 0; x < c.size; x++)
      c.px[((size_t)y * c.size + x) * 4 + 3] = y < HEAD_SHELL.y1 ? (uint8_t)(64 / 128.0f * 255) : 255;
  return c.png();
}

// The bike alternates the robot roster names.
const char* const BIKE_ALTERNATES[] = {"kx125-alt1",  "yz125-alt1",  "cr125-alt1",  "rm125-alt1",
                                       "crf250-alt1", "crf250-alt2", "kx250f-alt1", "kx250f-alt2",
                                       "yz250f-alt1", "yz250f-alt2", "rmz250-alt1", "rmz250-alt2"};

int make_bike_textures(DataPackage* package) {
  std::vector<BikePrefix> prefixes = bike_art_prefixes();
  std::string normal = bike_normal_map();
  for (size_t i = 0; i < prefixes.size(); i++) {
    const std::string& p = prefixes[i].prefix;
    if (!mkdata_write(package, p + ".png", bike_texture(LIVERIES[i % LIVERY_COUNT])) ||
        !mkdata_write(package, p + "_norm.png", normal))
      return 0;
  }
  // The special edition: the plain 250 four-stroke's colours on white.
  Livery special = LIVERIES[0];
  for (size_t i = 0; i < prefixes.size(); i++)
    if (prefixes[i].prefix == "yz250f") special = alternate(LIVERIES[i % LIVERY_COUNT], 2);
  special.plate_tags = true;
  special.plate = rgb(0xe0e0e0);
  special.digits = rgb(0x101010);
  special.pattern = 1;
  if (!mkdata_write(package, "yz250f_se.png", bike_texture(special)) ||
      !mkdata_write(package, "yz250f_se_norm.png", normal))
    return 0;
  for (const char* name : BIKE_ALTERNATES) {
    std::string n = name;
    std::string prefix = n.substr(0, n.find('-'));
    int which = n.back() - '0';
    size_t i = 0;
    while (i < prefixes.size() && prefixes[i].prefix != prefix) i++;
    if (i == prefixes.size()) return 0;
    if (!mkdata_write(package, n + ".png", bike_texture(alternate(LIVERIES[i % LIVERY_COUNT], which))))
      return 0;
  }
  const char* alts[] = {"", "-alt1", "-alt2", "-alt3"};
  for (int k = 0; k < 4; k++) {
    std::string a = alts[k];
    if (!mkdata_write(package, "rider_body" + a + ".png", rider_texture(k)) ||
        !mkdata_write(package, "rider_head" + a + ".png", head_texture(k)) ||
        (k < 3 && !mkdata_write(package, "wheels" + a + ".png", wheel_texture(k))))
      return 0;
  }
  return mkdata_write(package, "wheels_norm.png", wheel_normal_map()) &&
         mkdata_write(package, "wheels_spec.png", wheel_specular_map()) &&
         mkdata_write(package, "rider_head_norm.png", head_normal_map()) &&
         mkdata_write(package, "rider_head_spec.png", head_specular_map());
}

}  // namespace

MKDATA_GENERATOR("bike_textures", make_bike_textures);
