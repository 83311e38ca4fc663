// A small line store for the lines tests: a "timing_gates" file of so many
// first-lap and normal-lap switch points in the test's home folder, read
// as a track's gates are, and lines put into its slots by hand.
#pragma once

#include <string>
#include <vector>

#include "world/gates.h"

class LinesFixture {
 public:
  LinesFixture(int first_lap_switches, int lap_switches);
  // Laps of the given entries (GATE_NO_SWITCH_POINT added where a gate is
  // no switch point), one checkpoint per entry number.
  LinesFixture(const std::vector<int>& first_lap, const std::vector<int>& normal_lap);
  ~LinesFixture();
  LinesFixture(const LinesFixture&) = delete;
  LinesFixture& operator=(const LinesFixture&) = delete;

  // The home data folder's track folder, ending in "/".
  std::string folder() const;
  // Writes a file into the track folder.
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;

 private:
  void load(const std::vector<int>& first_lap, const std::vector<int>& normal_lap);
};

// Puts points into slot k of segment s with the given times; untested.
LineSlot* lines_put(int segment, int k, const std::vector<LinePoint>& points, int first_time,
                    int total_time);
// The number of used slots of segment s.
int lines_used(int segment);
// A line of n points from (x, z) heading (dx, dz) at speed, one point per
// step feet.
std::vector<LinePoint> lines_straight(float x, float z, float dx, float dz, int n, float step,
                                      float speed);
// An arc about (cx, cz) of radius r from angle a0, n points a step apart
// (radians, positive turning anticlockwise in x-z).
std::vector<LinePoint> lines_arc(float cx, float cz, float r, float a0, float step, int n,
                                 float speed);

// Sends the log to a file of its own for the fixture's life.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  // The log's lines so far, without time stamps.
  std::vector<std::string> lines() const;

 private:
  std::string folder_;
};
