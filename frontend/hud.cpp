// The heads-up display: the rider panel and the text overlay, drawn in the
// plane at eye depth -1, where the window spans x -sx..sx and y -sy..sy.
#include "frontend/hud.h"

#include <GL/gl.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/gfx/glcaps.h"
#include "base/gfx/model_draw.h"
#include "base/gfx/text.h"
#include "base/gfx/texture.h"
#include "base/ui/settings.h"
#include "base/ui/ui.h"
#include "base/util/constants.h"
#include "base/util/msg.h"
#include "bike/bike.h"
#include "bike/drivetrain.h"
#include "frontend/cmdline.h"
#include "frontend/frame.h"
#include "race/net/client.h"
#include "race/net/net.h"
#include "race/race.h"
#include "race/series.h"
#include "race/timing.h"
#include "world/gates.h"
#include "world/scene.h"
#include "world/terrain.h"
#include "world/track.h"

int g_hud_tach_texture = 0;
int g_hud_shifter_texture = 0;
int g_hud_pitboard_texture = 0;
HudStatMaxima g_hud_stat_max = {};

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double HUD_PING_SHOWN_MS = 1e8;  // ping and offset shown within +- this
constexpr float DIAL_SCALE = 0.2334025f;       // the dial's radius over sy
constexpr float BOARD_SCALE = 0.6227179f;      // the pit board's side over sy
constexpr float MAP_SCALE = 0.46680502f;       // the map's side over sy
constexpr float LEAN_SCALE = 0.93361f;         // the lean indicator's radius over sy
// The lean indicator's band, from this much of its radius out: a rim along
// its circle. Reaching in to half the radius, the band was a broad fan over
// the middle of the view, from a bike in a turn a grey quad beside the
// course ahead and from a bike down on its side a red quarter disc.
constexpr float LEAN_INNER = 0.9f;
constexpr float LEAN_RED = 0.6283185f;         // 36 degrees
constexpr float BANNER_SECONDS = 3;
constexpr float OVERLAY_ROWS = 50;
// The results' column titles: their line's height and their own, in
// rows, and the darkness of the band behind them.
constexpr float COLUMN_TITLE_LINE = 1;
constexpr float COLUMN_TITLE_SCALE = 0.875f;
constexpr float COLUMN_TITLE_BAND = 0.5f;
constexpr float NAME_ROWS = 30;
constexpr float LAPPING_GAP_SECONDS = 3;
constexpr float LAPPING_WINDOW_SECONDS = 15;
// A step count beyond a full turn's several times over is no arc.
constexpr double ARC_MAX_STEPS = 4096;

const float GREY[4] = {0.75f, 0.75f, 0.75f, 1};
const float LEAN_BLACK[2][4] = {{0, 0, 0, 0}, {0, 0, 0, 0.25f}};
const float LEAN_RED_PAIR[2][4] = {{1, 0, 0, 0}, {1, 0, 0, 0.25f}};

// The scene leaves face culling on, and the HUD's quads and text are not
// all wound the same way.
void flat_on() { glDisable(GL_CULL_FACE); }

void blend_on() {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Texturing on with MODULATE and the picture bound; a picture that did
// not load draws untextured.
void picture_on(int texture) {
  blend_on();
  if (texture) {
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
}

void pictures_off() {
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
}

// Minutes, seconds and tenths of a lap time.
void lap_time_text(const char* label, float seconds, const char* tail, char* out, int size) {
  int ms = (int)(seconds * 1000);
  snprintf(out, (size_t)size, "%s - %d:%02d.%d%s", label, ms / 60000, ms / 1000 - 60 * (ms / 60000),
           (ms % 1000) / 100, tail);
}

// Minutes, seconds and thousandths.
void long_time_text(const char* prefix, double seconds, char* out, int size) {
  int ms = (int)(seconds * 1000);
  snprintf(out, (size_t)size, "%s%d:%02d.%03d", prefix, ms / 60000, ms / 1000 - 60 * (ms / 60000),
           ms % 1000);
}

Bike* entry_bike(const StandingsEntry* entry) {
  if (entry->slot < 0 || entry->slot >= RIDER_SLOTS) return nullptr;
  return g_bikes[entry->slot];
}

// The pit board's gap in ticks for entry p, with the rider ahead (the
// second for the leader) as the reference.
int pit_board_gap_ticks(int p) {
  if (g_standings_count < 2 || p < 0 || p >= g_standings_count) return 0;
  int reference = p == 0 ? 1 : p - 1;
  return hud_gap_ticks(g_standings, p, reference);
}

// ---- the rider panel's pieces ----

void draw_tachometer(const Bike* bike) {
  float sx = g_view_slope_x, sy = g_view_slope_y;
  picture_on(g_hud_tach_texture);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(sx, -sy, -1);
  glScalef(sy * DIAL_SCALE, sy * DIAL_SCALE, sy * DIAL_SCALE);
  glTranslatef(-1, 1, 0);
  glColor4f(1, 1, 1, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0), glVertex2f(-1, 1);
  glTexCoord2f(0, 1), glVertex2f(-1, -1);
  glTexCoord2f(1, 1), glVertex2f(1, -1);
  glTexCoord2f(1, 0), glVertex2f(1, 1);
  glEnd();
  // The needle: 0 rpm down-left, 8000 up, 16000 down-right.
  pictures_off();
  glPushMatrix();
  glRotatef((bike_get_rpm(bike) * 0.000046875f - 0.375f) * 360, 0, 0, -1);
  glColor3f(0.75f, 0, 0);
  glBegin(GL_TRIANGLES);
  glVertex2f(0, 0.75f);
  glVertex2f(-0.1f, 0.25f);
  glVertex2f(0.1f, 0.25f);
  glEnd();
  glPopMatrix();
  // The gear's cell of the shift indicator, over the needle's base.
  picture_on(g_hud_shifter_texture);
  int g = bike_get_gear(bike);
  int column = ((g % 3) + 3) % 3, row = (((g < 0 ? 0 : g) / 3) % 3);
  float u = (float)column / 3, v = (float)row / 3, third = 1.0f / 3;
  glColor4f(1, 1, 1, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(u, v), glVertex2f(-third, third);
  glTexCoord2f(u, v + third), glVertex2f(-third, -third);
  glTexCoord2f(u + third, v + third), glVertex2f(third, -third);
  glTexCoord2f(u + third, v), glVertex2f(third, third);
  glEnd();
  glPopMatrix();
}

void draw_pit_board(int slot) {
  float sx = g_view_slope_x, sy = g_view_slope_y;
  HudPitBoard board;
  hud_pit_board(slot, &board);
  picture_on(g_hud_pitboard_texture);
  glLoadIdentity();
  glTranslatef(-sx, -sy, -1);
  glScalef(sy * BOARD_SCALE, sy * BOARD_SCALE, sy * BOARD_SCALE);
  // Only the board's rows of the picture: 0.1875 .. 0.875 of its height.
  glColor4f(1, 1, 1, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0.1875f), glVertex2f(0, 0.8125f);
  glTexCoord2f(0, 0.875f), glVertex2f(0, 0.125f);
  glTexCoord2f(1, 0.875f), glVertex2f(1, 0.125f);
  glTexCoord2f(1, 0.1875f), glVertex2f(1, 0.8125f);
  glEnd();
  glTranslatef(0.37109375f, 0.6796875f, 0);
  glScalef(0.0703125f, 0.0703125f, 0.0703125f);
  text_draw(0, 0, 0, 1, board.number);
  glTranslatef(0, -2, 0);
  glScalef(1.25f, 1.25f, 1.25f);
  text_draw(0, 0, 0, 1, board.position);
  glTranslatef(0, -1, 0);
  text_draw(0, 0, 0, 1, board.gap);
  glTranslatef(-2, -1, 0);
  text_draw(0, 0, 0, 1, board.last);
  glTranslatef(0, -1, 0);
  text_draw(0, 0, 0, 1, board.best);
}

void draw_lapping_bar(int slot) {
  char line[HUD_LONG_TEXT_BYTES];
  hud_lapping_text(slot, line, sizeof line);
  if (!line[0]) return;
  float sx = g_view_slope_x, sy = g_view_slope_y;
  float width = 2 * sx * LAPPING_WINDOW_SECONDS / sy;
  glLoadIdentity();
  glTranslatef(-sx, -sy, -1);
  glScalef(sy / 15, sy / 15, sy / 15);
  ui_box(0, 0.5f, 1, 0.5f, 0, 1, width, 0);
  text_draw_centred(1, 1, 1, 1, 0, width, line);
}

// The watched rider's name, online, when it is another's and known.
void draw_watched_name(int slot) {
  if (g_net_socket < 0 || slot == g_net_own_slot || slot < 0 || slot >= RIDER_SLOTS) return;
  const char* name = g_net_riders[slot].name;
  if (!name || !name[0]) return;
  ui_begin_overlay(NAME_ROWS);
  glTranslatef(0, -28, 0);
  text_draw_centred_shadowed(1, 1, 1, 1, 0, NAME_ROWS * g_view_slope_x / g_view_slope_y, name);
  ui_end();
}

void map_square(float x, float z, float half) {
  glVertex3f(x - half, 0, z - half);
  glVertex3f(x - half, 0, z + half);
  glVertex3f(x + half, 0, z + half);
  glVertex3f(x + half, 0, z - half);
}

void frame_position(const Bike* bike, float* x, float* z) {
  const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
  *x = (float)p[0];
  *z = (float)p[2];
}

// Every rider in one quad batch: a black square per bike, then the
// running order's colours from the last to the leader.
void draw_map_markers(float w) {
  glBegin(GL_QUADS);
  glColor3f(0, 0, 0);
  float x, z;
  for (int slot = 0; slot < RIDER_SLOTS; slot++) {
    if (!g_bikes[slot]) continue;
    frame_position(g_bikes[slot], &x, &z);
    map_square(x / w, z / w, 1.0f / 64);
  }
  for (int i = g_standings_count - 1; i >= 0; i--) {
    Bike* bike = entry_bike(&g_standings[i]);
    if (!bike) continue;
    if (bike_check_finished(bike)) glColor3f(0.25f, 0.25f, 0.25f);
    else if (i == 0) glColor3f(0, 1, 0);
    else glColor3f(1, 1, 1);
    frame_position(bike, &x, &z);
    map_square(x / w, z / w, 1.0f / 128);
  }
  glEnd();
}

void arrow_triangle(float x0, float z0, float x1, float z1, float x2, float z2) {
  glVertex3f(x0, 0, z0);
  glVertex3f(x1, 0, z1);
  glVertex3f(x2, 0, z2);
}

// The viewed bike's arrow along its heading; left out while the bike's
// z axis stands vertical, which gives no heading.
void draw_map_arrow(const Bike* bike, float w) {
  const dReal* r = dBodyGetRotation(bike->bodies[BODY_FRAME]);
  float h = (float)r[2], q = (float)r[10];
  float n = std::sqrt(h * h + q * q);
  if (!(n >= 1e-6f)) return;
  float x, z;
  frame_position(bike, &x, &z);
  glPushMatrix();
  glTranslatef(x / w, 0, z / w);
  const GLfloat turn[16] = {q / n, 0, -h / n, 0, 0, 1, 0, 0, h / n, 0, q / n, 0, 0, 0, 0, 1};
  glMultMatrixf(turn);
  glBegin(GL_TRIANGLES);
  glColor3f(0, 0, 0);
  arrow_triangle(0, -0.03515625f, -0.03515625f, 0.03515625f, 0.03515625f, 0.03515625f);
  arrow_triangle(0, -0.03515625f, -0.0234375f, 0.05859375f, 0.0234375f, 0.05859375f);
  glColor3f(1, 0, 0);
  arrow_triangle(0, -0.0234375f, -0.0234375f, 0.0234375f, 0.0234375f, 0.0234375f);
  arrow_triangle(0, -0.0234375f, -0.01171875f, 0.046875f, 0.01171875f, 0.046875f);
  glEnd();
  glPopMatrix();
}

void draw_map(const Bike* viewed) {
  if (!g_map_texture || !g_terrain || !(g_terrain->world_size > 0)) return;
  float sx = g_view_slope_x, sy = g_view_slope_y, f = sy * MAP_SCALE;
  float w = g_terrain->world_size;
  picture_on(g_map_texture);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(sx, sy, -1);
  glScalef(f, f, f);
  glTranslatef(-1, 0, 0);
  glRotatef(90, 1, 0, 0);
  glColor4f(1, 1, 1, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0), glVertex3f(0, 0, 0);
  glTexCoord2f(0, 1), glVertex3f(0, 0, 1);
  glTexCoord2f(1, 1), glVertex3f(1, 0, 1);
  glTexCoord2f(1, 0), glVertex3f(1, 0, 0);
  glEnd();
  pictures_off();
  draw_map_markers(w);
  if (viewed) draw_map_arrow(viewed, w);
  glPopMatrix();
}

void draw_banner() {
  HudBanner banner;
  if (!hud_banner(&banner)) return;
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(0, 0, -1);
  glScalef(0.1f, 0.1f, 0.1f);
  text_draw_centred_shadowed(1, 1, 1, banner.alpha, -10, 10, banner.title);
  glTranslatef(0, -1, 0);
  text_draw_centred_shadowed(1, 1, 1, banner.alpha, -10, 10, banner.length);
  glPopMatrix();
  pictures_off();
}

// ---- the overlay's pieces ----

// The column titles, on a line of their own between the title and the
// first row, over a band darker than the title's box: seven eighths of a
// row tall, as wide as their columns allow. Squeezed into half a row at
// half size, in white with a thin shadow straight over the sky, they were
// a few pixels of grey at 640x480 and 1024x768, and the sun washed "Best
// Time" out.
void draw_column_titles() {
  static const struct {
    const char* title;
    float x0, x1;  // in half rows
  } COLUMNS[] = {{"Pos.", 0, 4},          {"No.", 4, 8},  {"Lap", 8, 12.5f},
                 {"Gap", 12.5f, 23},      {"Best Time", 23, 33}, {"BLap", 33, 38}};
  const float s = COLUMN_TITLE_SCALE;
  ui_box(0, 0, 0, COLUMN_TITLE_BAND, 0, 0, 19, -COLUMN_TITLE_LINE);
  glPushMatrix();
  glTranslatef(0, -0.5f * (COLUMN_TITLE_LINE + s), 0);
  glScalef(s, s, s);
  float k = 0.5f / s;  // half rows into this scale
  for (const auto& c : COLUMNS) text_draw_centred_shadowed(1, 1, 1, 1, c.x0 * k, c.x1 * k, c.title);
  glPopMatrix();
}

void draw_results_table(int viewed_slot) {
  const StandingsEntry* list = hud_results_list();
  glPushMatrix();
  glTranslatef(0.25f, -0.25f, 0);
  ui_box(0, 0, 0, 0.25f, 0, 1, 19, 0);
  text_draw_centred_shadowed(1, 1, 1, 1, 0, 19, g_results_final ? "Final Results" : "Unofficial Results");
  draw_column_titles();
  glTranslatef(0, -1 - COLUMN_TITLE_LINE, 0);
  // Rows below the window's bottom are moved over, not drawn: a field of
  // 160 fills three windows.
  float y = -0.25f - 1 - COLUMN_TITLE_LINE;
  int drawn = 0;
  HudResultRow row;
  for (int i = 0; i < g_standings_count; i++) {
    if (!hud_result_row(i, &row)) continue;
    bool shown = y > -OVERLAY_ROWS;
    y -= 1;
    if (!shown) {
      drawn++;
      glTranslatef(0, -1, 0);
      continue;
    }
    if (drawn++ & 1) ui_box(1, 1, 1, 0.25f, 0, 1, 19, 0);
    const float* c = list[i].slot == viewed_slot ? nullptr : GREY;
    float r = c ? c[0] : 1, g = c ? c[1] : 1, b = c ? c[2] : 1;
    text_draw_right_shadowed(r, g, b, 1, 1.5f, row.position);
    text_draw_right_shadowed(r, g, b, 1, 4, row.number);
    text_draw_right_shadowed(r, g, b, 1, 6.25f, row.lap);
    text_draw_right_shadowed(r, g, b, 1, 11, row.gap);
    text_draw_right_shadowed(r, g, b, 1, 16.5f, row.best);
    text_draw_right_shadowed(r, g, b, 1, 19, row.best_lap);
    glTranslatef(0, -1, 0);
  }
  if (g_results_final) {
    char line[HUD_TEXT_BYTES];
    hud_total_time_text(line, sizeof line);
    if (y > -OVERLAY_ROWS) text_draw_shadowed(GREY[0], GREY[1], GREY[2], 1, line);
    glTranslatef(0, -2, 0);
    y -= 2;
    glScalef(0.5f, 0.5f, 0.5f);
    for (int i = 0; i < g_standings_count; i++) {
      if (!hud_penalty_line(i, line, sizeof line)) continue;
      if (y > -OVERLAY_ROWS) text_draw_shadowed(1, 0, 0, 1, line);
      glTranslatef(0, -1, 0);
      y -= 0.5f;
    }
    glScalef(2, 2, 2);
    glTranslatef(0, -0.5f, 0);
  }
  glPopMatrix();
  glTranslatef(19.5f, 0, 0);
}

void overlay_line(const char* text) {
  text_draw_white_shadowed(text);
  glTranslatef(0, -1, 0);
}

}  // namespace

void hud_load_textures() {
  g_hud_tach_texture = tex_load("!@tach.png");
  g_hud_shifter_texture = tex_load("!@shifter.png");
  g_hud_pitboard_texture = tex_load("!@pitboard.png");
}

// ---- texts ----

int hud_standings_index(int slot) {
  for (int p = 0; p < g_standings_count; p++)
    if (g_standings[p].slot == slot) return p;
  return g_standings_count;
}

int hud_best_lap_index(const Bike* bike) {
  int laps = lap_number(bike);
  if (laps <= 1) return 0;
  int best = 2;
  for (int k = 3; k <= laps; k++) {
    float time = lap_time(bike, k);
    if (lap_time(bike, best) == 0 || (time != 0 && time < lap_time(bike, best))) best = k;
  }
  return best;
}

int hud_gap_ticks(const StandingsEntry* list, int own, int reference) {
  const StandingsEntry* a = &list[own];
  const StandingsEntry* b = &list[reference];
  int own_tick, reference_tick;
  if (a->gates_passed == b->gates_passed) {
    own_tick = a->last_tick;
    reference_tick = b->last_tick;
  } else {
    const Bike* own_bike = entry_bike(a);
    const Bike* reference_bike = entry_bike(b);
    if (!own_bike || !reference_bike) return 0;
    int g = std::min(a->gates_passed, b->gates_passed);
    own_tick = bike_get_gate_tick(own_bike, g - 1);
    reference_tick = bike_get_gate_tick(reference_bike, g - 1);
  }
  if (own_tick <= 0 || reference_tick <= 0) return 0;
  // The slower rider may have led at the gate he reached last and been
  // passed since: the order, not that crossing, says who is ahead.
  int gap = std::abs(reference_tick - own_tick);
  return own < reference ? gap : -gap;
}

void hud_pit_board(int slot, HudPitBoard* board) {
  const Bike* bike = g_bikes[slot];
  int p = hud_standings_index(slot);
  int laps = lap_number(bike);
  snprintf(board->number, sizeof board->number, "%s", bike_get_number(bike));
  if (g_time_trial)
    snprintf(board->position, sizeof board->position, "P%d", p + 1);
  else
    snprintf(board->position, sizeof board->position, "L%d P%d", laps + 1, p + 1);
  snprintf(board->gap, sizeof board->gap, "%+.1f ", pit_board_gap_ticks(p) * TICK_SECONDS);
  float last = g_time_trial ? (float)(g_tt_last_lap * TICK_SECONDS) : laps >= 2 ? lap_time(bike, laps) : 0;
  float best = g_time_trial ? (float)(g_tt_best_lap * TICK_SECONDS) : lap_time(bike, hud_best_lap_index(bike));
  board->last[0] = board->best[0] = 0;
  if (last > 0) lap_time_text("Last", last, " ", board->last, sizeof board->last);
  if (best > 0) lap_time_text("Best", best, "", board->best, sizeof board->best);
}

void hud_lapping_text(int slot, char* out, int size) {
  out[0] = 0;
  int p = hud_standings_index(slot);
  int lap = g_gates.lap_len;
  const Bike* viewed = g_bikes[slot];
  if (p >= g_standings_count || g_standings_count < 2 || lap <= 0 || !viewed) return;
  const StandingsEntry* s = &g_standings[p];
  int h = s->gates_passed;
  if (h < g_gates.first_lap_len) return;
  int length = 0;
  for (int i = 0; i < p; i++) {
    const StandingsEntry* e = &g_standings[i];
    const Bike* bike = entry_bike(e);
    int g = e->gates_passed;
    if (!bike || g <= h) continue;
    // The viewed rider's earlier crossing of the gate this one crossed last.
    int k = g - 1 - lap * ((g - h - 1) / lap + 1);
    int t = bike_get_gate_tick(viewed, k);
    if (t < 0 || t > e->last_tick) continue;
    if ((s->last_tick - t) * TICK_SECONDS > LAPPING_WINDOW_SECONDS) continue;
    double gap = (e->last_tick - t) * TICK_SECONDS;
    if (gap > LAPPING_GAP_SECONDS || gap <= 0) continue;
    char item[64];
    int n = snprintf(item, sizeof item, " %.5s (%.1f) ", bike_get_number(bike), gap);
    if (n <= 0 || length + n >= size) break;
    memcpy(out + length, item, (size_t)n + 1);
    length += n;
  }
}

int hud_banner(HudBanner* banner) {
  double t = g_tick * TICK_SECONDS;
  if (t >= BANNER_SECONDS) return 0;
  banner->alpha = (float)(3 - t < 0 ? 0 : 3 - t > 1 ? 1 : 3 - t);
  banner->title[0] = banner->length[0] = 0;
  if (g_series_active >= 0) {
    const Series* series = g_series_active < g_series_count ? &g_series[g_series_active] : nullptr;
    if (series && g_series_event >= 0 && g_series_event < series->event_count)
      snprintf(banner->title, sizeof banner->title, "%s", series->events[g_series_event].title);
    return 1;
  }
  snprintf(banner->title, sizeof banner->title, "%s", g_track_name ? g_track_name : "");
  if (g_time_limit <= 0) {
    snprintf(banner->length, sizeof banner->length, "%d laps", g_lap_count);
    return 1;
  }
  int minutes = (int)(g_time_limit * TICK_SECONDS / 60 + 0.5);
  if (g_lap_count < 1)
    snprintf(banner->length, sizeof banner->length, "%d minutes", minutes);
  else
    snprintf(banner->length, sizeof banner->length, "%d minutes + %d laps", minutes, g_lap_count);
  return 1;
}

const StandingsEntry* hud_results_list() { return g_results_final ? g_results : g_standings; }

int hud_results_shown() {
  if (g_standings_count <= 0) return 0;
  Bike* leader = entry_bike(&hud_results_list()[0]);
  return leader && bike_check_finished(leader);
}

int hud_result_row(int i, HudResultRow* row) {
  const StandingsEntry* list = hud_results_list();
  const StandingsEntry* e = &list[i];
  Bike* bike = entry_bike(e);
  if (!bike || (!g_results_final && !bike_check_finished(bike))) return 0;
  double gap = 0;
  if (i > 0 && g_standings_count > 1) gap = -hud_gap_ticks(list, i, i - 1) * TICK_SECONDS;
  int best = hud_best_lap_index(bike);
  snprintf(row->position, sizeof row->position, "%d", i + 1);
  snprintf(row->number, sizeof row->number, "%3s", bike_get_number(bike));
  snprintf(row->lap, sizeof row->lap, "%d", lap_count_of_gates(e->gates_passed));
  snprintf(row->gap, sizeof row->gap, "%7.3f", gap);
  long_time_text("", lap_time(bike, best), row->best, sizeof row->best);
  snprintf(row->best_lap, sizeof row->best_lap, "(%d)", best);
  return 1;
}

void hud_total_time_text(char* out, int size) {
  double seconds = g_standings_count > 0 ? (hud_results_list()[0].last_tick - g_start_tick) * TICK_SECONDS : 0;
  long_time_text("Total Race Time: ", seconds, out, size);
}

int hud_penalty_line(int i, char* out, int size) {
  const StandingsEntry* e = &hud_results_list()[i];
  const Bike* bike = entry_bike(e);
  if (!bike || lap_gates_passed(bike) <= 0) return 0;
  int t = bike_get_gate_tick(bike, lap_gates_passed(bike) - 1);
  if (t >= e->last_tick) return 0;
  int laps = lap_number(bike) - lap_count_of_gates(e->gates_passed);
  int n = snprintf(out, (size_t)size, "%3s penalized ", bike_get_number(bike));
  if (n < 0 || n >= size) return 1;
  if (laps > 0) {
    int m = snprintf(out + n, (size_t)(size - n), "%d %s ", laps, laps == 1 ? "lap" : "laps");
    if (m < 0 || n + m >= size) return 1;
    n += m;
  }
  snprintf(out + n, (size_t)(size - n), "%.2f seconds for cutting track", (e->last_tick - t) * TICK_SECONDS);
  return 1;
}

int hud_take_fps() {
  // The first frame has no advance yet: no rate rather than 1 / 0.
  int fps = g_frame_time_max > 0 ? (int)(1 / g_frame_time_max) : 0;
  g_frame_time_min = 1;
  g_frame_time_max = 0;
  return fps;
}

void hud_fps_text(int fps, char* out, int size) { snprintf(out, (size_t)size, "FPS - %d", fps); }

void hud_time_text(char* out, int size) {
  int ticks = g_tick - g_start_tick;
  lap_time_text("Time", (float)((ticks > 0 ? ticks : 0) * TICK_SECONDS), " ", out, size);
}

int hud_ping_text(char* out, int size) {
  int slot = g_net_own_slot;
  if (g_net_socket < 0 || slot < 0 || slot >= RIDER_SLOTS) return 0;
  // Worked in double and held to a shown range: no tick from the server
  // may make the conversion leave int.
  double ping = g_net_ping[slot] * (double)TICK_SECONDS * 1000;
  double offset = ((double)g_server_tick - g_tick) * TICK_SECONDS * 1000;
  snprintf(out, (size_t)size, "Ping - %dms (%dms offset)",
           (int)std::clamp(ping, -HUD_PING_SHOWN_MS, HUD_PING_SHOWN_MS),
           (int)std::clamp(offset, -HUD_PING_SHOWN_MS, HUD_PING_SHOWN_MS));
  return 1;
}

namespace {

struct StatCounter {
  const char* label;
  int* maximum;
  int value;
};

// This frame's counters beside their maxima, in the order shown; the
// models' vertex counter has a maximum but no line.
int stat_counters(StatCounter counters[HUD_STAT_LINES + 1]) {
  HudStatMaxima* m = &g_hud_stat_max;
  int ground = g_terrain ? g_terrain->fan_vertices : 0;
  int decals = g_terrain ? g_terrain->textures_rendered : 0;
  StatCounter all[HUD_STAT_LINES + 1] = {
      {"Ground polygons", &m->ground_polygons, ground},
      {"Model polygons", &m->model_polygons, g_stat_model_tris},
      {"Billboards", &m->billboards, g_stat_billboards},
      {"Decals", &m->decals, decals},
      {"Texture Changes", &m->texture_changes, g_stat_texture_changes},
      {"Shader Changes", &m->shader_changes, g_gl.program_switches},
      {nullptr, &m->model_vertices, g_stat_model_verts}};
  memcpy(counters, all, sizeof all);
  return HUD_STAT_LINES + 1;
}

}  // namespace

void hud_stats_update() {
  StatCounter counters[HUD_STAT_LINES + 1];
  int n = stat_counters(counters);
  for (int i = 0; i < n; i++)
    if (counters[i].value > *counters[i].maximum) *counters[i].maximum = counters[i].value;
}

void hud_stat_lines(char lines[HUD_STAT_LINES][HUD_TEXT_BYTES]) {
  StatCounter counters[HUD_STAT_LINES + 1];
  stat_counters(counters);
  for (int i = 0; i < HUD_STAT_LINES; i++)
    snprintf(lines[i], HUD_TEXT_BYTES, "%s - %d max=%d", counters[i].label, counters[i].value,
             *counters[i].maximum);
}

const char* hud_message_line(int i) { return msg_ring_line(g_msg_visible - i); }

// ---- drawing ----

void hud_draw_arc(float start, float end, float inner_radius, float outer_radius,
                  const float* inner_colour, const float* outer_colour) {
  if (!std::isfinite(start) || !std::isfinite(end)) return;
  double steps = std::fabs((double)end - start) * 31 / PI;
  int n = (int)(steps < ARC_MAX_STEPS ? steps : ARC_MAX_STEPS);
  glBegin(GL_QUAD_STRIP);
  for (int i = 0; i <= n + 1; i++) {
    double a = start + ((double)end - start) * i / (n + 1);
    float s = (float)std::sin(a), c = (float)std::cos(a);
    glColor4fv(inner_colour);
    glVertex2f(inner_radius * s, inner_radius * c);
    glColor4fv(outer_colour);
    glVertex2f(outer_radius * s, outer_radius * c);
  }
  glEnd();
}

void hud_draw_ground_angle(const Bike* bike) {
  dBodyID frame = bike->bodies[BODY_FRAME];
  if (!g_terrain || !frame) return;
  const dReal* p = dBodyGetPosition(frame);
  float normal[3];
  terrain_normal(g_terrain, (float)p[0], (float)p[2], normal);
  dVector3 v;
  dBodyVectorFromWorld(frame, normal[0], normal[1], normal[2], v);
  float e = (float)std::atan2(v[0], v[1]);
  float sy = g_view_slope_y;
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(0, 0, -1);
  glScalef(sy * LEAN_SCALE, sy * LEAN_SCALE, sy * LEAN_SCALE);
  glDisable(GL_TEXTURE_2D);
  blend_on();
  const float(*pair)[4] = std::fabs(e) > LEAN_RED ? LEAN_RED_PAIR : LEAN_BLACK;
  const float half_turn = (float)(PI / 2);
  if (e >= 0)
    hud_draw_arc(e - half_turn, -half_turn, LEAN_INNER, 1, pair[0], pair[1]);
  else
    hud_draw_arc(half_turn, e + half_turn, LEAN_INNER, 1, pair[0], pair[1]);
  glDisable(GL_BLEND);
  glPopMatrix();
}

void hud_draw_rider_panel(int viewed_slot) {
  flat_on();
  const Bike* bike = viewed_slot >= 0 && viewed_slot < RIDER_SLOTS ? g_bikes[viewed_slot] : nullptr;
  if (bike) {
    draw_tachometer(bike);
    glPushMatrix();
    draw_pit_board(viewed_slot);
    draw_lapping_bar(viewed_slot);
    glPopMatrix();
    pictures_off();
    draw_watched_name(viewed_slot);
    if (g_setting_lean_indicator.current) hud_draw_ground_angle(bike);
  }
  draw_map(bike);
  draw_banner();
}

void hud_draw_overlay(int viewed_slot) {
  char line[HUD_TEXT_BYTES];
  flat_on();
  ui_begin_overlay(OVERLAY_ROWS);
  if (hud_results_shown()) draw_results_table(viewed_slot);
  int fps = hud_take_fps();
  if (g_draw_fps) {
    hud_fps_text(fps, line, sizeof line);
    overlay_line(line);
  }
  if (g_draw_time) {
    hud_time_text(line, sizeof line);
    overlay_line(line);
  }
  if (g_draw_ping && hud_ping_text(line, sizeof line)) overlay_line(line);
  if (g_draw_render_stats) {
    hud_stats_update();
    char lines[HUD_STAT_LINES][HUD_TEXT_BYTES];
    hud_stat_lines(lines);
    for (auto& stat : lines) overlay_line(stat);
  }
  for (int i = 0; i < g_msg_visible; i++) overlay_line(hud_message_line(i));
  ui_end();
  pictures_off();
}
