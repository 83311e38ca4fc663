// The tile lists: "tileinfo" (materials by keyword) and the older
// "texturelist" (one tile per line), and the transition codes that tell
// which two materials a tile blends at which corners.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/data/stream.h"
#include "base/gfx/texture.h"
#include "base/util/constants.h"
#include "base/util/msg.h"
#include "world/terrain.h"

namespace {

constexpr int LINE_BYTES = 1024;
constexpr float SPEED_LEAST = 1.0f / 1048576.0f;  // 2^-20
// Beyond these a material flings the wheels (the rolling drag is an
// explicit force) or hands the physics forces it aborts on; our tracks use
// friction up to 1.35 and roll resistance up to 35.
constexpr float FRICTION_MOST = 10;
constexpr float ROLL_RESIST_MOST = 100;
const char* const BLANKS = " \t\r\n";

// The kind stays 0 here; a roost line, or the first slot of a "texturelist" tile, sets it to 1.
// The angles are 90 and 11.25 degrees in radians.
RoostType default_roost(int texture) {
  RoostType roost = {};
  roost.texture = texture;
  roost.count = 10;
  roost.dig = 1;
  roost.slip_threshold = 4;
  roost.slow_angle = (float)(M_PI / 2);
  roost.fast_angle = (float)(M_PI / 16);
  roost.slow_speed = 0;
  roost.fast_speed = 64;
  roost.size = 0.25f;
  roost.grow = 4;
  roost.drag = 0.5f;
  roost.vscale = 1;
  roost.randomize = 15;
  roost.r = roost.g = roost.b = roost.a = 255;
  roost.fade_a = -2;
  return roost;
}

// A tile as the lists build it, before it is committed.
struct PendingTile {
  TileInfo info;
  int friction_points;
  int roll_points;
  int roost_types;
  char* name;  // texture name for the base name, or null
};

// Frees the old name first, so the very first call needs a zeroed tile.
void pending_reset(PendingTile* tile, int roost_texture) {
  free(tile->name);
  memset(tile, 0, sizeof *tile);
  for (int k = 0; k < TILE_POINTS; k++) {
    tile->info.friction[k] = {1, 0};
    tile->info.roll_resist[k] = {5, 15, 0};
  }
  // Point 0 gets speed 1 and the others keep 0, so a tile without friction or roll_resist lines
  // still has one usable point. The first such line overwrites point 0.
  tile->info.friction[0].speed = 1;
  tile->info.roll_resist[0].speed = 1;
  for (RoostType& roost : tile->info.roost) roost = default_roost(roost_texture);
}

// The name from its last "/" on, without the "/": transitions are matched
// by file name, wherever the tiles lie.
char* base_name(const char* name) {
  // "tiles/dirt.png" becomes "dirt.png". The copy is the caller's to free.
  const char* slash = strrchr(name, '/');
  return strdup(slash ? slash + 1 : name);
}

void load_texture(const Terrain* t, TileInfo* info, const char* name) {
  // Mode 1 keeps the pixels in memory, the other modes a texture id. A failed read clears the
  // image, so no half-set pointer or size remains.
  if (t->render_mode == 1) {
    TileImage& image = info->tile_image;
    if (!tex_image_load(name, &image.pixels, &image.width, &image.height)) image = {};
  } else {
    info->tile_texture = tex_load(name);
  }
}

// Cuts a trailing line feed and carriage return.
void cut_line_end(char* text) {
  size_t length = strlen(text);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) text[--length] = '\0';
}

// Exchange sort by speed over the first count points.
template <typename Point>
void sort_points(Point* points, int count) {
  for (int i = 0; i < count; i++)
    for (int j = i + 1; j < count; j++)
      if (points[j].speed < points[i].speed) {
        Point swap = points[i];
        points[i] = points[j];
        points[j] = swap;
      }
}

// Raises zero and negative speeds to 2^-20, which keeps a listed point distinct from the unused
// ones, whose speed is 0.
float least_speed(float speed) { return speed <= SPEED_LEAST ? SPEED_LEAST : speed; }

// value within -most..most, with one line from file when it is cut.
float material_bound(float value, float most, const char* file, const char* what) {
  // Callers refuse values that are not finite beforehand; a NaN would fail both comparisons and
  // come out as -most.
  if (value >= -most && value <= most) return value;
  float cut = value > 0 ? most : -most;
  msg_printf("%s warning: %s %g cut to %g\n", file, what, value, cut);
  return cut;
}

void read_friction(PendingTile* tile, const char* argument) {
  float coefficient, speed;
  // Points beyond TILE_POINTS are dropped with a warning, and those already read stay.
  if (tile->friction_points >= TILE_POINTS) {
    msg_print("tileinfo warning: too many friction points\n");
  } else if (sscanf(argument, "%f %f", &coefficient, &speed) != 2 || !std::isfinite(coefficient) ||
             !std::isfinite(speed)) {
    msg_print("tileinfo warning: bad friction parameters\n");
  } else {
    coefficient = material_bound(coefficient, FRICTION_MOST, "tileinfo", "friction");
    // A negative coefficient ends as 0, even after the bound: -12 is first cut to -10. "-0.5 0" is
    // stored as 0 at speed 2^-20.
    tile->info.friction[tile->friction_points++] = {coefficient < 0 ? 0 : coefficient,
                                                    least_speed(speed)};
  }
}

void read_roll_resist(PendingTile* tile, const char* argument) {
  float a, b, speed;
  if (tile->roll_points >= TILE_POINTS) {
    msg_print("tileinfo warning: too many roll_resist points\n");
  } else if (sscanf(argument, "%f %f %f", &a, &b, &speed) != 3 || !std::isfinite(a) ||
             !std::isfinite(b) || !std::isfinite(speed)) {
    msg_print("tileinfo warning: bad roll_resist parameters\n");
  } else {
    a = material_bound(a, ROLL_RESIST_MOST, "tileinfo", "roll resistance");
    b = material_bound(b, ROLL_RESIST_MOST, "tileinfo", "roll resistance");
    // Both coefficients get the same floor of 0 as friction does.
    tile->info.roll_resist[tile->roll_points++] = {a > 0 ? a : 0, b > 0 ? b : 0,
                                                   least_speed(speed)};
  }
}

// The next roost word of text at *at (quoted stretches taken literally,
// without their quotes) into word; 0 at the end.
int next_word(const char** at, char* word, size_t size) {
  static const char* const SEPARATORS = " \f\n\r\t\b";
  const char* p = *at + strspn(*at, SEPARATORS);
  if (!*p) return 0;
  size_t length = 0;
  bool quoted = false;
  // Blanks inside quotes do not end the word: texture="@my dust.png" comes out as texture=@my
  // dust.png. The test for *p comes first because strchr would also match the final null.
  for (; *p && (quoted || !strchr(SEPARATORS, *p)); p++) {
    if (*p == '"') {
      quoted = !quoted;
      continue;
    }
    // A word too long for the buffer is cut, but its remaining characters are still consumed, so
    // they do not turn up as the next word.
    if (length + 1 < size) word[length++] = *p;
  }
  word[length] = '\0';
  *at = p;
  return 1;
}

// A number at the start of text: 1 with value, or 0 (value 0) when there
// is none or it is not finite.
int roost_number(const char* text, float* value) {
  char* end;
  float number = strtof(text, &end);
  *value = 0;
  // Text after the number is ignored: "3abc" reads as 3.
  if (end == text || !std::isfinite(number)) return 0;
  *value = number;
  return 1;
}

// Clamped before the cast, which drops fractions: 300 gives 255 and 12.7 gives 12.
uint8_t colour_byte(float value) {
  return (uint8_t)(value < 0 ? 0 : value > 255 ? 255 : value);
}

// The lists give fades per second, the field holds them per tick. The cast drops fractions, so a
// fade of less than one step a tick becomes 0. The default fade_a of -2 is already per tick.
int8_t fade_byte(float per_second) {
  float per_tick = per_second * TICK_SECONDS;
  return (int8_t)(per_tick < -128 ? -128 : per_tick > 127 ? 127 : per_tick);
}

void read_roost_word(RoostType* roost, const char* word) {
  struct FloatKey {
    const char* key;
    float RoostType::*field;
  };
  // Keys carry their "=", so "r=" cannot match the start of "randomize=". The member pointers let
  // one loop fill all the fields.
  static const FloatKey FLOATS[] = {
      {"count=", &RoostType::count},           {"dig=", &RoostType::dig},
      {"slip_threshold=", &RoostType::slip_threshold},
      {"slow_angle=", &RoostType::slow_angle}, {"fast_angle=", &RoostType::fast_angle},
      {"slow_speed=", &RoostType::slow_speed}, {"fast_speed=", &RoostType::fast_speed},
      {"size=", &RoostType::size},             {"grow=", &RoostType::grow},
      {"drag=", &RoostType::drag},             {"vscale=", &RoostType::vscale},
      {"randomize=", &RoostType::randomize}};
  struct ByteKey {
    const char* key;
    uint8_t RoostType::*colour;
    int8_t RoostType::*fade;
  };
  static const ByteKey BYTES[] = {
      {"r=", &RoostType::r, nullptr},           {"g=", &RoostType::g, nullptr},
      {"b=", &RoostType::b, nullptr},           {"a=", &RoostType::a, nullptr},
      {"fade_r=", nullptr, &RoostType::fade_r}, {"fade_g=", nullptr, &RoostType::fade_g},
      {"fade_b=", nullptr, &RoostType::fade_b}, {"fade_a=", nullptr, &RoostType::fade_a}};
  float value;
  // Taken before the tables, because what follows the "=" is a name and not a number.
  if (strncmp(word, "texture=", 8) == 0) {
    roost->texture = tex_load(word + 8);
    return;
  }
  if (strncmp(word, "splash=", 7) == 0) {
    // Replaces the kind 1 that read_roost set; "splash=0" leaves it at 1.
    if (roost_number(word + 7, &value) && value != 0) roost->kind = 2;
    return;
  }
  char warning[64];
  for (const FloatKey& key : FLOATS) {
    size_t length = strlen(key.key);
    if (strncmp(word, key.key, length) != 0) continue;
    if (!roost_number(word + length, &value)) {
      // The precision length - 1 leaves the "=" out of the message. After the warning the field
      // takes the 0 that roost_number left in value.
      snprintf(warning, sizeof warning, "tileinfo warning: bad %.*s\n", (int)length - 1, key.key);
      msg_print(warning);
    }
    roost->*key.field = value;
    return;
  }
  for (const ByteKey& key : BYTES) {
    size_t length = strlen(key.key);
    if (strncmp(word, key.key, length) != 0) continue;
    if (!roost_number(word + length, &value)) {
      snprintf(warning, sizeof warning, "tileinfo warning: bad %.*s\n", (int)length - 1, key.key);
      msg_print(warning);
    }
    // Each entry has exactly one of the two member pointers set, which picks the conversion:
    // colours clamp to 0..255, fades go from seconds to ticks.
    if (key.colour) roost->*key.colour = colour_byte(value);
    if (key.fade) roost->*key.fade = fade_byte(value);
    return;
  }
  char line[96];
  snprintf(line, sizeof line, "tileinfo warning: unknown roost parameter '%.40s'\n", word);
  msg_print(line);
}

void read_roost(PendingTile* tile, const char* argument) {
  if (tile->roost_types >= ROOST_TYPES) {
    msg_print("tileinfo warning: too many roost types\n");
    return;
  }
  // Each roost line opens the next slot, which pending_reset already filled with defaults, so
  // words left out keep them.
  RoostType* roost = &tile->info.roost[tile->roost_types++];
  roost->kind = 1;
  char word[LINE_BYTES];
  for (const char* at = argument; next_word(&at, word, sizeof word);) read_roost_word(roost, word);
}

void commit(Terrain* t, PendingTile* tile, char** names) {
  // Only the points read are sorted. The unused ones have speed 0 and would otherwise move to the
  // front.
  sort_points(tile->info.friction, tile->friction_points);
  sort_points(tile->info.roll_resist, tile->roll_points);
  names[t->tile_count] = tile->name;
  // The names array owns the string now; without this the next pending_reset would free it.
  tile->name = nullptr;
  t->tiles[t->tile_count++] = tile->info;
}

// Runs after the whole list is read, since a tile may blend materials listed after it. Names are
// freed in a second loop because each lookup searches all of them.
void finish_codes(Terrain* t, char** names) {
  for (int i = 0; i < t->tile_count; i++) {
    int code = names[i] ? tile_transition_code(names[i], names, t->tile_count) : -1;
    // A tile that matches no materials stands for itself at all corners: tile 5 gets 0x050500.
    t->tiles[i].transition_code = code == -1 ? (i << 16 | i << 8) : code;
  }
  for (int i = 0; i < t->tile_count; i++) free(names[i]);
}

}  // namespace

int tileinfo_read(Terrain* t, DataStream* stream) {
  int roost_texture = tex_load("@roost.png");
  char* names[TILE_MAX] = {};
  PendingTile tile = {};
  pending_reset(&tile, roost_texture);
  char line[LINE_BYTES];
  t->tile_count = 0;
  // The count is tested before the read, so commit cannot write past the tile and name arrays.
  while (t->tile_count < TILE_MAX && stream_gets(stream, line, sizeof line)) {
    char* keyword = line + strspn(line, BLANKS);
    char* argument = keyword + strcspn(keyword, BLANKS);
    // Splits the line in place: "friction 1.2 4" becomes the keyword "friction" and the argument
    // "1.2 4". Without an argument the pointer stays on the final null and reads as an empty
    // string.
    if (*argument) *argument++ = '\0';
    argument += strspn(argument, " \t");
    cut_line_end(argument);
    if (!*keyword) continue;
    if (strcmp(keyword, "texture") == 0) {
      load_texture(t, &tile.info, argument);
      // A second texture line before "addtile" replaces the name of the first.
      free(tile.name);
      tile.name = base_name(argument[0] == '@' ? argument + 1 : argument);
    } else if (strcmp(keyword, "friction") == 0) {
      read_friction(&tile, argument);
    } else if (strcmp(keyword, "roll_resist") == 0) {
      read_roll_resist(&tile, argument);
    } else if (strcmp(keyword, "roost") == 0) {
      read_roost(&tile, argument);
    } else if (strcmp(keyword, "addtile") == 0) {
      // Settings gather over the lines until "addtile" stores them as one tile. What follows the
      // last "addtile" is dropped, and its name is freed after the loop.
      commit(t, &tile, names);
      pending_reset(&tile, roost_texture);
    } else {
      char warning[LINE_BYTES + 64];
      snprintf(warning, sizeof warning, "tileinfo warning: Unknown identifier '%.950s'\n", keyword);
      msg_print(warning);
    }
  }
  free(tile.name);
  finish_codes(t, names);
  return 1;
}

void texturelist_read(Terrain* t, DataStream* stream) {
  int roost_texture = tex_load("@roost.png");
  char* names[TILE_MAX] = {};
  char line[LINE_BYTES];
  t->tile_count = 0;
  // At most one tile a line, blank lines counted.
  for (int lines = 0; lines < TILE_MAX && stream_gets(stream, line, sizeof line); lines++) {
    char* start = line + strspn(line, BLANKS);
    cut_line_end(start);
    if (!*start) continue;
    float coefficient = 1, a = 5, b = 15;
    int used = 0;
    char* name = start;
    // The %n is not counted in the result, so 3 means all three numbers were read. For "1.2 5 15
    // dirt.png" used is 8, and the name starts after the next blank.
    if (sscanf(start, "%f %f %f%n", &coefficient, &a, &b, &used) == 3) {
      name = start + used;
      name += strspn(name, " \t");
      // A number that is not finite would reach the wheels' contacts.
      if (!std::isfinite(coefficient) || !std::isfinite(a) || !std::isfinite(b)) {
        char warning[LINE_BYTES + 64];
        snprintf(warning, sizeof warning, "texturelist warning: bad numbers for '%.950s'\n", name);
        msg_print(warning);
        coefficient = 1, a = 5, b = 15;
      }
      coefficient = material_bound(coefficient, FRICTION_MOST, "texturelist", "friction");
      a = material_bound(a, ROLL_RESIST_MOST, "texturelist", "roll resistance");
      b = material_bound(b, ROLL_RESIST_MOST, "texturelist", "roll resistance");
    } else {
      // A partial match may already have changed a number: "3 dirt.png" sets the coefficient to 3
      // before it fails. The defaults return and the whole line is the name.
      coefficient = 1, a = 5, b = 15;
    }
    TileInfo& info = t->tiles[t->tile_count];
    info = {};
    for (int k = 0; k < TILE_POINTS; k++) {
      // The same layout as pending_reset: one point at speed 1, the rest at 0.
      info.friction[k] = {coefficient, k == 0 ? 1.0f : 0.0f};
      info.roll_resist[k] = {a, b, k == 0 ? 1.0f : 0.0f};
    }
    for (int k = 0; k < ROOST_TYPES; k++) {
      info.roost[k] = default_roost(roost_texture);
      info.roost[k].kind = k == 0 ? 1 : 0;
    }
    char texture[LINE_BYTES + 1];
    // The extra byte in the buffer makes room for the "@".
    snprintf(texture, sizeof texture, "@%s", name);
    load_texture(t, &info, texture);
    names[t->tile_count++] = base_name(name);
  }
  finish_codes(t, names);
}

// Packs the first material's index into bits 16 and up, the second's from bit 8, and the corner
// mask into the low four bits. With dirt.png as tile 1 and grass.png as tile 0,
// "dirt-grass-0110.png" gives 0x010006. Returns -1 when a material is not in the list.
int tile_transition_code(const char* name, char* const* names, int count) {
  // names[k] is material + "." + extension.
  auto find = [&](const char* material, size_t length) {
    // The "." right after the material keeps "dirt" from matching "dirt2.png". Among equal names
    // the lowest index wins.
    for (int k = 0; k < count; k++)
      if (names[k] && strncmp(names[k], material, length) == 0 && names[k][length] == '.') return k;
    return -1;
  };
  const char* dash = strchr(name, '-');
  // Without a dash the length takes in the extension, so a plain "dirt.png" finds no match, and
  // finish_codes gives it its own index.
  int a = find(name, dash ? (size_t)(dash - name) : strlen(name));
  if (a < 0) return -1;
  if (!dash) return a << 16 | a << 8;
  const char* second = dash + 1;
  // "dirt-alt2.png" is a variant of dirt, not a blend, so both halves hold dirt's index.
  if (strncmp(second, "alt", 3) == 0 && second[3] >= '0' && second[3] <= '9') return a << 16 | a << 8;
  const char* next = strchr(second, '-');
  int b = find(second, next ? (size_t)(next - second) : strlen(second));
  if (b < 0) return -1;
  if (next) {
    int mask = 0;
    for (int k = 0; k < 4; k++) {
      // A name that ends early stops here at its null, before anything past it is read. Without
      // four binary digits the mask stays 0.
      if (next[1 + k] != '0' && next[1 + k] != '1') return a << 16 | b << 8;
      // The first digit ends up as the highest bit: 0110 gives 6.
      mask = mask << 1 | (next[1 + k] - '0');
    }
    return a << 16 | b << 8 | mask;
  }
  return a << 16 | b << 8;
}
