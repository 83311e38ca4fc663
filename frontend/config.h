// The settings file "@config", bike-setup files, and the two presets that
// set many settings at once: graphics (four columns) and stability (one
// slider that derives fifteen riding aids).
#pragma once

struct ControlBinding;
struct DataStream;

// Reads "@config" over the current settings; a missing file changes
// nothing. Keys compare exactly; unknown keys and bad values are skipped.
void config_read();
// Replaces "@config" safely; 0 (old file untouched, one log line) when it
// could not be written.
int config_write();
// 1 when key is a bike-setup key (then handled), else 0.
int setup_read_key(const char* key, const char* value);
// The bike-setup keys, in the settings file's order.
void setup_write(DataStream* stream);
// A binding value: "(low,high)axis", "(k)key" or a bare key name.
void config_parse_binding(ControlBinding* binding, const char* value);
// Sets the fifteen stability sliders from stability 0..100, unclamped.
void setup_apply_stability(int stability);
// GRAPHICS_PRESET_COMPATIBILITY .. GRAPHICS_PRESET_HIGH_DETAIL.
void config_apply_graphics_preset(int preset);
// The "bike" setting changed: the bike-graphics list is rebuilt for the
// new bike, "Bike Graphics" goes back to "default" and the server must
// hear of the rider again.
void setup_bike_changed();

// Setup files: the data name "@setups/" + name, where name (trimmed of
// blanks at both ends) must be one plain file name. 1 when the file was
// read or written.
int setup_file_read(const char* name);
int setup_file_write(const char* name);
