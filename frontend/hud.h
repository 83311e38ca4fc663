// The heads-up display over the 3-D scene: the rider panel (tachometer
// with the shift indicator, the pit board, the bar of riders about to lap
// the viewed one, the watched rider's name online, the lean indicator, the
// track map with every rider, the start banner) and the text overlay (the
// results table, the frame rate, the race clock, the ping, the render
// statistics and the newest message lines).
//
// Every text the HUD shows comes from a function of its own below that
// draws nothing, so that the texts can be checked without GL.
#pragma once

struct Bike;
struct StandingsEntry;

// The HUD's pictures, loaded at start-up; 0 draws that part untextured.
extern int g_hud_tach_texture;
extern int g_hud_shifter_texture;
extern int g_hud_pitboard_texture;
// Loads "!@tach.png", "!@shifter.png" and "!@pitboard.png".
void hud_load_textures();

// The largest render counters seen since the program started; they grow
// only while the render statistics are shown and never go down.
struct HudStatMaxima {
  int ground_polygons, model_polygons, billboards, decals, texture_changes, shader_changes,
      model_vertices;
};
extern HudStatMaxima g_hud_stat_max;

// ---- drawing (between frame begin and end) ----
void hud_draw_rider_panel(int viewed_slot);
void hud_draw_overlay(int viewed_slot);
// A band between two radii as one quad strip; angle a points along
// (sin a, cos a), 0 up and positive clockwise. Nothing unless both angles
// are finite.
void hud_draw_arc(float start, float end, float inner_radius, float outer_radius,
                  const float* inner_colour, const float* outer_colour);
// The lean indicator: the sideways slope of the ground under the bike.
void hud_draw_ground_angle(const Bike* bike);

// ---- the texts ----
constexpr int HUD_TEXT_BYTES = 128;
// The lapping bar and the banner's title may be long.
constexpr int HUD_LONG_TEXT_BYTES = 1024;

// The viewed slot's index in the running order; g_standings_count when it
// is not in it.
int hud_standings_index(int slot);
// The best lap of the bike, 0 until its second lap is done.
int hud_best_lap_index(const Bike* bike);
// The gap in ticks between entries own and reference of a running order:
// the last crossings apart with equal gates, else both riders' crossings
// of the gate the one with fewer has reached; positive when own stands
// before reference in the order, negative when after; 0 unless both ticks
// are above 0.
int hud_gap_ticks(const StandingsEntry* list, int own, int reference);

struct HudPitBoard {
  char number[8];
  char position[HUD_TEXT_BYTES];  // "L%d P%d", in a time trial "P%d"
  char gap[HUD_TEXT_BYTES];       // "%+.1f "
  char last[HUD_TEXT_BYTES];      // "" when there is no last lap
  char best[HUD_TEXT_BYTES];      // "" when there is no best lap
};
// The pit board of the bike in slot (which has one).
void hud_pit_board(int slot, HudPitBoard* board);
// The riders ahead in the running order who are about to lap the viewed
// one, " %.5s (%.1f) " each; "" when none.
void hud_lapping_text(int slot, char* out, int size);

struct HudBanner {
  char title[HUD_LONG_TEXT_BYTES];  // the track's long name, or the series event's title
  char length[HUD_TEXT_BYTES];      // the race's length; "" during a series event
  float alpha;
};
// The start banner; 0 once the first 3 s of the race are over.
int hud_banner(HudBanner* banner);

// The results table: shown once the leader has finished.
int hud_results_shown();
const StandingsEntry* hud_results_list();
struct HudResultRow {
  char position[16], number[16], lap[16], gap[32], best[32], best_lap[16];
};
// Row i of the table; 0 when the row is left out (its rider has not
// finished and the results are not final).
int hud_result_row(int i, HudResultRow* row);
// "Total Race Time: ..." of the final results.
void hud_total_time_text(char* out, int size);
// The penalty line of entry i; 0 when the rider was not penalised.
int hud_penalty_line(int i, char* out, int size);

// The frame rate since the last HUD draw; starts the next measurement.
int hud_take_fps();
void hud_fps_text(int fps, char* out, int size);
void hud_time_text(char* out, int size);
// 0 unless a socket is open and the own slot is a slot.
int hud_ping_text(char* out, int size);
constexpr int HUD_STAT_LINES = 6;
// Takes this frame's counters into the maxima.
void hud_stats_update();
void hud_stat_lines(char lines[HUD_STAT_LINES][HUD_TEXT_BYTES]);
// Line i (0 the oldest) of the g_msg_visible newest messages.
const char* hud_message_line(int i);
