// The course of a generated motocross track, as data: a closed loop and
// the start spur that joins it (start pad, funnel), each sampled as
// centreline stations one foot apart with the track's width, the design
// speed, the bed height and the cross slope at each, and the features laid
// along it (jumps with their ballistic landings, whoops, rhythm, berms, the
// climb). The ground, the tile map and later the gates, the objects and
// the robots' lines are all made from it. Lengths in feet, speeds in ft/s.
#pragma once

#include <vector>

constexpr float COURSE_STEP = 1.0f;        // feet between stations
constexpr int COURSE_GATES = 40;           // start gates across the pad
constexpr float COURSE_GATE_GAP = 3.5f;    // feet between neighbouring gates
constexpr int COURSE_ROWS = 4;             // rows of riders behind each gate
constexpr float COURSE_ROW_GAP = 10.0f;    // feet between rows
constexpr float COURSE_FIELD = 2048.0f;    // side of the main track's field

enum CourseFeatureKind {
  COURSE_TABLETOP,
  COURSE_DOUBLE,
  COURSE_STEP_UP,
  COURSE_WHOOPS,
  COURSE_RHYTHM,
  COURSE_BERM,       // a turn banked toward its outside
  COURSE_FLAT_TURN,
  COURSE_CLIMB,      // the long climb and descent over the hill
  COURSE_START_PAD,  // on the spur
  COURSE_FUNNEL,     // on the spur
};

// A jump's flight at its design speed, from the lip.
struct CourseJump {
  float lip;          // station distance of the lip
  float lip_height;   // above the bed around the jump
  float angle;        // take-off angle, radians above the horizontal
  float speed;        // design speed at the lip
  float landing;      // station distance where the arc meets the landing face
  float landing_height;  // the arc's height there, above the bed
  float face_angle;   // the landing face, radians below the horizontal
  float arc_angle;    // the arc's descent there, radians below the horizontal
  float face_start, face_end;  // the landing surface: knuckle or crest to foot
  float crest_height; // of the table or the landing mound, above the bed
  float face_drop;    // from the crest to the face's foot (below the bed past the crest)
};

struct CourseFeature {
  CourseFeatureKind kind;
  float start, end;   // station distances along its path
  float height;       // jumps: lip height; whoops, rhythm: bump height; berms: bank
  float spacing;      // whoops and rhythm: crest to crest
  CourseJump jump;    // jumps only
};

// The shape of a jump as laid: lip height and take-off angle, how far past
// the lip the landing's knuckle lies (the end of the table, or of the
// landing mound's crest) and how high above the bed, and the landing
// face's angle and its drop from the crest.
struct CourseJumpShape {
  CourseFeatureKind kind;
  float lip_height, angle;  // feet, degrees
  float knuckle, crest;     // feet past the lip, feet above the bed
  float face, drop;         // degrees, feet
};

// The jump of that shape whose lip lies at station distance lip, with
// where the flight at the design speed there meets its landing.
CourseFeature course_jump_make(const CourseJumpShape& shape, float lip, float speed);
// What a feature adds to the bed at station distance d.
float course_feature_height(const CourseFeature& f, float d);

struct CourseStation {
  float distance;     // from the path's first station
  float x, z;         // centreline, world feet
  float dx, dz;       // unit direction of travel
  float curvature;    // 1/radius, positive when turning left
  float width;        // full width of the bed
  float speed;        // design speed
  float bed;          // height of the centreline (features and banks included)
  float cross;        // height rise per foot toward the left (banks)
};

struct CoursePath {
  std::vector<CourseStation> stations;
  std::vector<float> lift;  // by station: what the jumps and bumps add to its bed
  std::vector<CourseFeature> features;
  int closed;         // the loop: the last station runs into the first
};

// The start: gate places across the pad, rows behind them.
struct CourseStart {
  float gate_x[COURSE_GATES], gate_z[COURSE_GATES];  // the gate line, left to right
  float dx, dz;       // facing down the funnel
  float pad_height;   // the pad is flat at this height
  float join;         // loop station distance where the spur joins
};

struct Course {
  float field;        // side of the square it lies in
  CoursePath loop;
  CoursePath spur;    // start pad, then the funnel, ending on the loop
  CourseStart start;
  float hill_x, hill_z;  // the hill the loop climbs over
};

// The game's first track, laid in a field of side field (the main track
// and the tests' fixtures use COURSE_FIELD). The loop and the land scale
// with the field; the start pad and its funnel keep their size, which 40
// gates need, so a much smaller field does not hold the start.
void course_build(Course* course, float field);

// The ground the course was laid on, before its bed was cut in: rolling
// land and the hill.
float course_ground(const Course& course, float x, float z);

// Station of path nearest to distance d (wrapping on the loop).
const CourseStation& course_station_at(const CoursePath& path, float d);
// Lap length of the loop.
float course_lap_length(const Course& course);
// The place of rider (gate 0..39, row 0..3) on the start pad.
void course_start_place(const Course& course, int gate, int row, float* x, float* z);

// Where a sample lies against the course: the loop where its bed holds
// the sample, else the path whose bed is nearest (or holds it deepest);
// the station and the signed offset to its left.
struct CourseHit {
  const CoursePath* path;  // null when the point is far from the course
  int station;
  float along;             // distance along the path, fraction included
  float lateral;           // feet to the left of the centreline; the left of
                           // travel (dx, dz) is (dz, -dx)
  float edge;              // how far outside the bed: the distance to its
                           // nearest point, or below 0 (|lateral| - width/2)
                           // inside it
};

// A grid of buckets over the field, each listing the coarse stations that
// can be nearest within reach of it, so that a sample looks at few.
struct CourseIndex {
  const Course* course;
  float reach;          // farther from every centreline: no hit
  float bucket;         // bucket side in feet
  int side;             // buckets per side
  std::vector<int> first;  // side*side + 1 offsets into entries
  std::vector<int> entries;  // path (bit 30) and station index
};

void course_index_build(CourseIndex* index, const Course* course, float reach);
CourseHit course_locate(const CourseIndex& index, float x, float z);
// The same against one path (the loop or the spur) alone.
CourseHit course_locate_on(const CourseIndex& index, const CoursePath& path, float x, float z);
