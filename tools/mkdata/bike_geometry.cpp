/*
 * Builds a motorcycle and its rider from a BikeModel in two forms: solids (tubes, discs, boxes,
 * tori, balls) and the coarser spheres of each body. Both are laid out in one rest frame with x to
 * the right, y up and the front toward negative z. fork_of() derives the steering geometry for
 * both, which keeps the fork's solids and spheres aligned. Many frame parts use fixed coordinates
 * that the spheres repeat by hand, so moving one means moving the other. Solids and their bounds
 * stay in the rest frame, while bike_shape_spheres() shifts its spheres to be relative to their
 * body.
 */
#include "tools/mkdata/bike_geometry.h"

#include <cmath>

#include "bike/bike.h"
#include "bike/rider_math.h"

namespace {

// Surfaces of the shape files: bike parts as stiff as the wheel's tube,
// the rider softer and a little less grippy, so that a fallen rider slides.
constexpr BikeSurface PART_SURFACE = {1.0f, 25000.0f, 2500.0f};
constexpr BikeSurface RIDER_SURFACE = {0.8f, 10000.0f, 1000.0f};

// Spheres along each wheel's tyre; neighbours overlap by about a third.
constexpr int WHEEL_RING_SPHERES = 12;

// The bike's sideways axis: wheel axles, clamps and bars run along it, and crossing it with a line
// in the centre plane gives the perpendicular in that plane.
const V3 X = {1, 0, 0};

// Collects solids and stamps each with the current value of body, so body has to be set before the
// parts that belong to it are added.
struct Builder {
  std::vector<BikeSolid> solids;
  int body = BODY_FRAME;

  // The returned reference points into the vector and is good only until the next add, so callers
  // fill in their fields at once. Fields they leave alone stay zero, and bone stays -1, meaning no
  // bone.
  BikeSolid& add(const char* part, BikeSolidKind kind, BikeSolidMaterial material) {
    BikeSolid solid = {};
    solid.part = part;
    solid.body = body;
    solid.kind = kind;
    solid.material = material;
    solid.bone = -1;
    solids.push_back(solid);
    return solids.back();
  }
  void tube(const char* part, BikeSolidMaterial material, V3 a, V3 b, float radius, int bone = -1) {
    BikeSolid& s = add(part, SOLID_TUBE, material);
    store3(s.a, a);
    store3(s.b, b);
    s.radius = radius;
    s.bone = bone;
  }
  // A tube and its mirror image across the bike's centre plane.
  void tube_pair(const char* part, BikeSolidMaterial material, V3 a, V3 b, float radius) {
    tube(part, material, a, b, radius);
    tube(part, material, {-a.x, a.y, a.z}, {-b.x, b.y, b.z}, radius);
  }
  // Stored like a very short tube, with a and b at the two faces, which lets bike_solid_bounds()
  // treat both kinds alike. The axis must be a unit vector or the thickness comes out scaled.
  void disc(const char* part, BikeSolidMaterial material, V3 centre, V3 axis, float radius,
            float thickness) {
    BikeSolid& s = add(part, SOLID_DISC, material);
    store3(s.a, centre - axis * (thickness / 2));
    store3(s.b, centre + axis * (thickness / 2));
    s.radius = radius;
  }
  // u, v and w are half extents, from the centre to a face, and need not follow the coordinate
  // axes.
  void box(const char* part, BikeSolidMaterial material, V3 centre, V3 u, V3 v, V3 w) {
    BikeSolid& s = add(part, SOLID_BOX, material);
    store3(s.a, centre);
    store3(s.half[0], u);
    store3(s.half[1], v);
    store3(s.half[2], w);
  }
  void box(const char* part, BikeSolidMaterial material, V3 centre, float hx, float hy, float hz) {
    box(part, material, centre, {hx, 0, 0}, {0, hy, 0}, {0, 0, hz});
  }
  // Negating the centre's x is enough for the mirror image, because a box along the axes is its
  // own reflection.
  void box_pair(const char* part, BikeSolidMaterial material, V3 centre, float hx, float hy,
                float hz) {
    box(part, material, centre, hx, hy, hz);
    box(part, material, {-centre.x, centre.y, centre.z}, hx, hy, hz);
  }
  // A box from a to b (in a plane x = const) with the given half thickness
  // across x and across the line.
  void bar_box(const char* part, BikeSolidMaterial material, V3 a, V3 b, float hx, float across,
               float overhang) {
    // The long half extent is half the distance plus the overhang, so the overhang shows at both
    // ends: points 2 apart with 0.12 give a box 2.24 long. a and b need the same x; otherwise side
    // would no longer be a unit vector and the box would come out too thin.
    V3 along = unit_or(b - a, {0, 0, 1});
    V3 side = cross(X, along);
    box(part, material, (a + b) * 0.5f, {hx, 0, 0}, along * (length(b - a) / 2 + overhang),
        side * across);
  }
  // Here b holds the unit axis, not a second point, and radius runs from the centre to the middle
  // of the tube.
  void torus(const char* part, BikeSolidMaterial material, V3 centre, V3 axis, float major,
             float minor) {
    BikeSolid& s = add(part, SOLID_TORUS, material);
    store3(s.a, centre);
    store3(s.b, axis);
    s.radius = major;
    s.tube = minor;
  }
  void ball(const char* part, BikeSolidMaterial material, V3 centre, float radius) {
    BikeSolid& s = add(part, SOLID_BALL, material);
    store3(s.a, centre);
    s.radius = radius;
  }
};

V3 mirror(V3 v) { return {-v.x, v.y, v.z}; }

// The steering axis (up, leaning back) and the fork legs' line: the legs
// run parallel to the axis through the front axle.
struct Fork {
  V3 anchor;  // steering_pos
  V3 axis;    // unit, from the fork lower toward the steering anchor
  V3 offset;  // from the axis to the legs' line, across the axis
  V3 ahead;   // unit, across the axis toward the front
  float half_spacing;
  float axle_s;  // the axle's place along the axis from the anchor
  // s grows upward, so places on the fork below the steering anchor have negative s.
  V3 on_axis(float s) const { return anchor + axis * s; }
  // side is the signed x offset, negative for the left leg.
  V3 leg(float side, float s) const { return anchor + offset + axis * s + V3{side, 0, 0}; }
};

Fork fork_of(const BikeModel* model) {
  Fork f;
  f.anchor = load3(model->steering_pos);
  f.axis = unit_or(f.anchor - load3(model->fork_lower_pos), {0, 1, 0});
  V3 axle = load3(model->front_wheel_spec.pos) - f.anchor;
  // Splits the way from anchor to axle into a part along the axis and the rest across it. With an
  // upright axis and an axle at (0, -2, -0.3) from the anchor, axle_s is -2 and offset is (0, 0,
  // -0.3). leg(0, axle_s) therefore lands exactly on the axle.
  f.axle_s = dot(axle, f.axis);
  f.offset = axle - f.axis * f.axle_s;
  // For an upright axis X cross Y is +z, toward the rear, hence the change of sign.
  f.ahead = cross(X, f.axis) * -1.0f;
  f.half_spacing = model->fork_leg_spacing / 2;
  return f;
}

// Along the axis from the anchor: the outer tubes' lower end, the bottom
// clamp, the head tube, the top clamp; the inner tubes end below the top
// clamp by more than the fork's travel.
constexpr float OUTER_TUBE_BOTTOM = -1.0f;
// The outer tubes reach down to -1.0, so at rest the two overlap by 0.5 along each leg.
constexpr float INNER_TUBE_TOP = -0.5f;
constexpr float BOTTOM_CLAMP = 0.28f;
// Fits between the clamps with 0.02 to spare at each end: the bottom clamp covers 0.22 to 0.34 and
// the top clamp 0.76 to 0.88.
constexpr float HEAD_TUBE_BOTTOM = 0.36f;
constexpr float HEAD_TUBE_TOP = 0.74f;
constexpr float TOP_CLAMP = 0.82f;
constexpr float CLAMP_HALF = 0.06f;
constexpr float FENDER_ALONG = 0.16f;
// The front plate's middle along the axis and its half height: clear of
// the fender below, its top just over the top clamp in the rider's line
// of sight.
constexpr float PLATE_ALONG = 0.47f;
constexpr float PLATE_HALF = 0.24f;
// The bar pad's half length, inside the risers, and its radius, a little
// over the bar's.
constexpr float PAD_HALF = 0.14f;
constexpr float PAD_RADIUS = 0.055f;

// Uses the body already set in the builder. disc_side is the brake disc's signed x offset from the
// wheel's centre, and the sprocket goes to the opposite side; a sprocket radius of 0 means none.
void add_wheel(Builder& b, const WheelSpec& spec, float disc_side, float disc_radius,
               float sprocket_radius) {
  V3 c = load3(spec.pos);
  b.torus("tyre", MATERIAL_RUBBER, c, X, spec.major_radius, spec.tube_radius);
  // The tyre's inner edge is at major minus tube radius. The extra 0.04 and the rim's own 0.045
  // sink the rim 0.085 into the tyre, so no gap shows between them.
  float rim = spec.major_radius - spec.tube_radius + 0.04f;
  b.torus("rim", MATERIAL_METAL, c, X, rim, 0.045f);
  b.disc("spokes", MATERIAL_METAL, c, X, rim, 0.02f);
  b.tube("hub", MATERIAL_METAL, c - X * 0.22f, c + X * 0.22f, 0.16f);
  b.disc("brake disc", MATERIAL_METAL, c + X * disc_side, X, disc_radius, 0.025f);
  if (sprocket_radius > 0)
    b.disc("sprocket", MATERIAL_METAL, c - X * disc_side, X, sprocket_radius, 0.03f);
}

void add_fork(Builder& b, const BikeModel* model, const Fork& f) {
  float hs = f.half_spacing;
  // These parts form a body of their own, apart from the steering parts below, because the inner
  // tubes slide in the outer ones.
  b.body = BODY_FORK_LOWER;
  V3 axle = load3(model->front_wheel_spec.pos);
  for (float side : {-hs, hs}) {
    b.tube("inner fork tube", MATERIAL_METAL, f.leg(side, f.axle_s), f.leg(side, INNER_TUBE_TOP),
           0.075f);
    b.box("axle lug", MATERIAL_METAL, f.leg(side, f.axle_s + 0.05f), X * 0.065f, f.axis * 0.2f,
          f.ahead * 0.1f);
  }
  b.tube("front axle", MATERIAL_METAL, axle - X * (hs + 0.05f), axle + X * (hs + 0.05f), 0.05f);
  // Behind the left leg, a little inward, on the side where bike_geometry() puts the front brake
  // disc.
  b.box("front caliper", MATERIAL_METAL, f.leg(-hs + 0.08f, f.axle_s + 0.25f) - f.ahead * 0.25f,
        X * 0.05f, f.axis * 0.17f, f.ahead * 0.08f);

  b.body = BODY_STEERING;
  for (float side : {-hs, hs})
    b.tube("outer fork tube", MATERIAL_METAL, f.leg(side, OUTER_TUBE_BOTTOM),
           f.leg(side, TOP_CLAMP + CLAMP_HALF), 0.1f);
  // The clamps are centred halfway between the steering axis and the legs' line, so this half
  // depth carries them 0.16 past both. An offset of 0.2 gives 0.26, which covers -0.16 to 0.36
  // with the axis at 0 and the legs at 0.2.
  float reach = length(f.offset) / 2 + 0.16f;
  b.box("bottom clamp", MATERIAL_METAL, f.on_axis(BOTTOM_CLAMP) + f.offset * 0.5f, X * (hs + 0.13f),
        f.axis * CLAMP_HALF, f.ahead * reach);
  b.box("top clamp", MATERIAL_METAL, f.on_axis(TOP_CLAMP) + f.offset * 0.5f, X * (hs + 0.13f),
        f.axis * CLAMP_HALF, f.ahead * reach);
  b.box("front fender", MATERIAL_PLASTIC, f.on_axis(FENDER_ALONG) + f.ahead * 0.3f, X * 0.27f,
        f.axis * 0.03f, f.ahead * 0.55f);
  // The front end of the fender's flat piece, 0.3 + 0.55 ahead of the axis, where the drooping
  // piece takes over. Change these three numbers together.
  V3 tip = f.on_axis(FENDER_ALONG) + f.ahead * 0.85f;
  b.bar_box("front fender", MATERIAL_PLASTIC, tip, tip + f.ahead * 0.5f - f.axis * 0.35f, 0.25f,
            0.03f, 0);
  // The plate stands low in front of the clamps, between the fender and
  // the bars, so that from the rider's eyes only its top edge shows over
  // the pad, as on a real bike.
  b.box("front plate", MATERIAL_PLASTIC, f.on_axis(PLATE_ALONG) + f.ahead * 0.42f, X * 0.33f,
        f.axis * PLATE_HALF, f.ahead * 0.02f);

  // Bars: risers on the top clamp, a straight middle, bends that rise and
  // sweep back to the grips at the table's points, and a short slim foam
  // roll between the risers with no crossbar above it: the rider's eyes
  // are about a foot from it, so that a pad of the usual size would hide
  // the ground ahead; this one and the bars lie along the bottom of the
  // view and leave it clear.
  V3 grip_l = f.anchor + load3(model->rider_points[RIDER_LEFT_GRIP]);
  // Grips are stored relative to the steering anchor, pegs relative to frame_pos and the rider's
  // joints relative to rider_pos; adding the wrong base would misplace the part.
  V3 grip_r = f.anchor + load3(model->rider_points[RIDER_RIGHT_GRIP]);
  V3 riser = f.on_axis(TOP_CLAMP + CLAMP_HALF);
  V3 bar_mid = riser + f.axis * 0.32f;
  V3 bend = {0.45f, bar_mid.y, bar_mid.z};
  b.tube_pair("bar riser", MATERIAL_METAL, riser + X * 0.18f, bar_mid + X * 0.18f, 0.05f);
  b.tube("handlebar", MATERIAL_METAL, mirror(bend), bend, 0.045f);
  // The left half is mirrored from the right grip, so the bar meets both grips only if the table's
  // grips are mirror images. It ends 0.2 inside the grip point, exactly where the grip's tube
  // begins.
  b.tube_pair("handlebar", MATERIAL_METAL, bend, grip_r - X * 0.2f, 0.045f);
  b.tube("bar pad", MATERIAL_RUBBER, bar_mid - X * PAD_HALF, bar_mid + X * PAD_HALF, PAD_RADIUS);
  for (V3 grip : {grip_l, grip_r}) {
    // Grips run 0.2 inward and 0.18 outward from their point; the sign of x tells which way inward
    // is.
    V3 inward = grip.x < 0 ? X : X * -1.0f;
    b.tube("grip", MATERIAL_RUBBER, grip + inward * 0.2f, grip - inward * 0.18f, 0.06f);
  }
}

// Mixes points taken from the model (steering axis, pivot, pegs) with fixed rest-frame
// coordinates. The fixed ones don't follow the model, so a model with other proportions needs its
// joints between the two checked.
void add_frame(Builder& b, const BikeModel* model, const Fork& f) {
  b.body = BODY_FRAME;
  V3 frame = load3(model->frame_pos);
  V3 pivot = load3(model->swingarm_pivot);
  b.tube("head tube", MATERIAL_FRAME, f.on_axis(HEAD_TUBE_BOTTOM), f.on_axis(HEAD_TUBE_TOP), 0.11f);
  // Starts inside the head tube, which covers 0.36 to 0.74 along the axis, then moves slightly
  // sideways and back.
  V3 rail_front = f.on_axis(0.58f) + V3{0.12f, 0, 0.08f};
  V3 rail_bend = {0.38f, 3.0f, 3.95f};
  V3 rail_low = {0.4f, 2.1f, pivot.z + 0.08f};
  b.tube_pair("main rail", MATERIAL_FRAME, rail_front, rail_bend, 0.09f);
  b.tube_pair("main rail", MATERIAL_FRAME, rail_bend, rail_low, 0.09f);
  b.box_pair("pivot plate", MATERIAL_FRAME, {0.4f, pivot.y + 0.1f, pivot.z + 0.05f}, 0.05f, 0.55f,
             0.22f);
  V3 down_top = f.on_axis(HEAD_TUBE_BOTTOM + 0.05f) + V3{0, -0.1f, 0.12f};
  V3 down_low = {0, 1.35f, 3.1f};
  b.tube("down tube", MATERIAL_FRAME, down_top, down_low, 0.09f);
  V3 cradle_front = {0.22f, 1.05f, 3.35f}, cradle_back = {0.22f, 1.05f, 4.1f};
  V3 cradle_rise = {0.4f, 1.35f, pivot.z + 0.1f};
  // down_low lies on the centre plane, so both tubes of this pair start at the same point and
  // spread to 0.22 on either side.
  b.tube_pair("cradle", MATERIAL_FRAME, down_low, cradle_front, 0.08f);
  b.tube_pair("cradle", MATERIAL_FRAME, cradle_front, cradle_back, 0.08f);
  b.tube_pair("cradle", MATERIAL_FRAME, cradle_back, cradle_rise, 0.08f);
  b.tube_pair("subframe", MATERIAL_FRAME, rail_bend, {0.3f, 3.25f, 5.9f}, 0.06f);
  b.tube_pair("subframe", MATERIAL_FRAME, {0.4f, 2.2f, pivot.z + 0.15f}, {0.3f, 3.2f, 5.5f}, 0.06f);

  // rest_spheres() covers the engine with its own fixed numbers, which have to follow any move of
  // this box or the cylinder.
  b.box("crankcase", MATERIAL_METAL, {0, 1.55f, 3.65f}, 0.3f, 0.42f, 0.52f);
  b.tube("cylinder", MATERIAL_METAL, {0, 1.85f, 3.35f}, {0, 2.75f, 3.12f}, 0.27f);
  // The exhaust is on the right side only, in three pieces joined end to end. Each joint's
  // coordinates are written twice and must stay equal.
  b.tube("header pipe", MATERIAL_METAL, {0.12f, 2.5f, 3.0f}, {0.36f, 2.55f, 3.95f}, 0.08f);
  b.tube("header pipe", MATERIAL_METAL, {0.36f, 2.55f, 3.95f}, {0.46f, 2.62f, 4.75f}, 0.08f);
  // Low enough to leave the right side plate in view.
  b.tube("silencer", MATERIAL_METAL, {0.46f, 2.62f, 4.75f}, {0.52f, 2.92f, 6.25f}, 0.13f);
  b.tube("shock", MATERIAL_METAL, {0, 3.0f, 4.05f}, {0, 2.2f, 4.35f}, 0.12f);

  b.box("tank", MATERIAL_PLASTIC, {0, 3.5f, 3.35f}, 0.33f, 0.22f, 0.55f);
  b.box_pair("radiator shroud", MATERIAL_PLASTIC, {0.42f, 2.9f, 2.85f}, 0.04f, 0.45f, 0.35f);
  // Behind the rider's legs, under the back of the seat.
  b.box_pair("side panel", MATERIAL_PLASTIC, {0.37f, 3.1f, 5.25f}, 0.03f, 0.25f, 0.36f);
  // Covers z from 3.8 to 6.2, so it overlaps the tank, which ends at 3.9, and the rear fender,
  // which begins at 5.85.
  b.box("seat", MATERIAL_SEAT, {0, 3.45f, 5.0f}, 0.3f, 0.1f, 1.2f);
  b.box("rear fender", MATERIAL_PLASTIC, {0, 3.3f, 6.6f}, 0.28f, 0.04f, 0.75f);
  for (int which : {RIDER_LEFT_PEG, RIDER_RIGHT_PEG}) {
    V3 peg = frame + load3(model->rider_points[which]);
    V3 inward = peg.x < 0 ? X : X * -1.0f;
    b.tube("foot peg", MATERIAL_METAL, peg + inward * 0.28f, peg - inward * 0.15f, 0.05f);
  }
}

void add_swingarm(Builder& b, const BikeModel* model) {
  b.body = BODY_SWINGARM;
  V3 pivot = load3(model->swingarm_pivot);
  V3 axle = load3(model->rear_wheel_spec.pos);
  // Half the frame's width: the arms run at this distance from the centre plane on both sides.
  float hx = model->frame_size[0] / 2;
  for (float side : {-hx, hx})
    b.bar_box("swingarm arm", MATERIAL_METAL, pivot + X * side, axle + X * side, 0.06f, 0.1f,
              0.12f);
  b.tube("pivot tube", MATERIAL_METAL, pivot - X * (hx + 0.08f), pivot + X * (hx + 0.08f), 0.08f);
  V3 brace = pivot + (axle - pivot) * 0.25f;
  // Ends just inside the arms, leaving no gap: with hx = 0.4 the brace reaches 0.36, while the
  // arms' inner faces are at 0.34.
  b.box("swingarm brace", MATERIAL_METAL, brace, hx - 0.04f, 0.07f, 0.08f);
  b.tube("rear axle", MATERIAL_METAL, axle - X * (hx + 0.08f), axle + X * (hx + 0.08f), 0.05f);
  b.box("rear caliper", MATERIAL_METAL, axle + V3{hx - 0.1f, 0.3f, -0.2f}, 0.05f, 0.12f, 0.1f);
}

// Poses the rider with hands on the grips and feet on the pegs. The joints come from the table,
// while elbows and knees are solved from the limb lengths.
void add_rider(Builder& b, const BikeModel* model) {
  b.body = BODY_RIDER;
  V3 rider = load3(model->rider_pos);
  auto at = [&](int which) { return rider + load3(model->rider_points[which]); };
  V3 steering = load3(model->steering_pos), frame = load3(model->frame_pos);
  V3 shoulder_mid = (at(RIDER_LEFT_SHOULDER) + at(RIDER_RIGHT_SHOULDER)) * 0.5f;
  V3 hip_mid = (at(RIDER_LEFT_HIP) + at(RIDER_RIGHT_HIP)) * 0.5f;
  // Runs from hips to shoulders and gives the torso boxes their tilt, so a rider who leans forward
  // in the table gets a leaning chest and hips.
  V3 spine = shoulder_mid - hip_mid;
  V3 up = unit_or(spine, {0, 1, 0});
  V3 front = cross(X, up) * -1.0f;
  b.ball("helmet", MATERIAL_HELMET, at(RIDER_HEAD), 0.42f);
  b.box("visor", MATERIAL_HELMET, at(RIDER_HEAD) + V3{0, 0.28f, -0.38f}, 0.2f, 0.03f, 0.15f);
  b.tube("neck", MATERIAL_RIDER, shoulder_mid, at(RIDER_HEAD), 0.16f);
  // Centred at 0.55 of the spine with a half height of 0.48 of it, so the chest reaches from 0.07
  // to 1.03, just over the shoulders.
  b.box("chest", MATERIAL_RIDER, hip_mid + spine * 0.55f, X * 0.5f, up * (length(spine) * 0.48f),
        front * 0.3f);
  b.box("hips", MATERIAL_RIDER, hip_mid, X * 0.4f, up * 0.28f, front * 0.34f);

  const float* lengths = model->rider_lengths;
  for (int side = 0; side < 2; side++) {
    float out = side == 0 ? -1.0f : 1.0f;
    V3 shoulder = at(side == 0 ? RIDER_LEFT_SHOULDER : RIDER_RIGHT_SHOULDER);
    V3 hip = at(side == 0 ? RIDER_LEFT_HIP : RIDER_RIGHT_HIP);
    V3 grip = steering + load3(model->rider_points[side == 0 ? RIDER_LEFT_GRIP : RIDER_RIGHT_GRIP]);
    V3 peg = frame + load3(model->rider_points[side == 0 ? RIDER_LEFT_PEG : RIDER_RIGHT_PEG]);
    // Elbows out and down, knees forward and out, as a rider stands up.
    V3 elbow = two_bone(shoulder, lengths[RIDER_UPPER_ARM], grip, lengths[RIDER_FOREARM],
                        shoulder + V3{out * 1.0f, -1.0f, 0.3f});
    // The last argument is a point toward which the joint bends. Negative z is forward, so the
    // knee goes ahead of the hip and slightly outward.
    V3 knee = two_bone(hip, lengths[RIDER_THIGH], peg, lengths[RIDER_SHIN],
                       hip + V3{out * 0.5f, 0, -2.0f});
    // Adding side needs each right bone's value to come directly after its left one. Only these
    // four limb tubes carry a bone; the boots and gloves keep -1.
    b.tube("upper arm", MATERIAL_RIDER, shoulder, elbow, 0.15f, BONE_LEFT_UPPER_ARM + side);
    b.tube("forearm", MATERIAL_RIDER, elbow, grip, 0.12f, BONE_LEFT_FOREARM + side);
    b.tube("thigh", MATERIAL_RIDER, hip, knee, 0.21f, BONE_LEFT_THIGH + side);
    // Stops 0.25 above the peg, just inside the boot, whose top is at 0.12 + 0.14 = 0.26.
    b.tube("shin", MATERIAL_RIDER, knee, peg + V3{0, 0.25f, 0}, 0.17f, BONE_LEFT_SHIN + side);
    b.box("boot", MATERIAL_RIDER, peg + V3{0, 0.12f, -0.1f}, 0.14f, 0.14f, 0.38f);
    b.ball("glove", MATERIAL_RIDER, grip, 0.12f);
  }
}

void sphere_along(std::vector<BikeSphere>& out, V3 a, V3 b, int count, float radius) {
  for (int i = 0; i < count; i++) {
    // Both ends get a sphere: a count of 3 gives 0, 0.5 and 1. A single sphere goes to the middle,
    // which also avoids dividing by zero.
    float t = count == 1 ? 0.5f : (float)i / (float)(count - 1);
    BikeSphere s;
    store3(s.centre, a + (b - a) * t);
    s.radius = radius;
    out.push_back(s);
  }
}

void sphere_at(std::vector<BikeSphere>& out, V3 c, float radius) {
  sphere_along(out, c, c, 1, radius);
}

// Rest-frame spheres of each body, following its solids.
std::vector<BikeSphere> rest_spheres(const BikeModel* model, int body) {
  // Stays empty for a body that the switch doesn't name.
  std::vector<BikeSphere> out;
  Fork f = fork_of(model);
  float hs = f.half_spacing;
  switch (body) {
    case BODY_FRAME: {
      V3 frame = load3(model->frame_pos);
      // Two overlapping spheres cover z from 2.97 to 4.33, a little more than the crankcase's 3.13
      // to 4.17.
      sphere_along(out, {0, 1.45f, 3.35f}, {0, 1.45f, 3.95f}, 2, 0.38f);  // engine
      sphere_at(out, {0, 2.45f, 3.25f}, 0.32f);                           // cylinder
      sphere_at(out, f.on_axis((HEAD_TUBE_BOTTOM + HEAD_TUBE_TOP) / 2), 0.2f);
      sphere_along(out, {0, 3.45f, 3.0f}, {0, 3.45f, 3.6f}, 2, 0.3f);  // tank
      sphere_along(out, {0, 3.3f, 4.4f}, {0, 3.3f, 5.8f}, 3, 0.25f);   // seat
      sphere_at(out, {0, 3.3f, 6.9f}, 0.22f);                          // rear fender
      sphere_at(out, {0.42f, 2.9f, 2.85f}, 0.3f);                      // shrouds
      sphere_at(out, {-0.42f, 2.9f, 2.85f}, 0.3f);
      for (int which : {RIDER_LEFT_PEG, RIDER_RIGHT_PEG})
        sphere_at(out, frame + load3(model->rider_points[which]), 0.14f);
      break;
    }
    case BODY_STEERING:
      for (float side : {-hs, hs})
        sphere_along(out, f.leg(side, -0.75f), f.leg(side, 0.1f), 2, 0.14f);
      // 0.55 is the midpoint of the two clamps at 0.28 and 0.82.
      sphere_at(out, f.on_axis(0.55f) + f.offset * 0.5f, 0.22f);  // clamps
      sphere_at(out, f.on_axis(FENDER_ALONG) + f.ahead * 0.7f, 0.16f);
      for (int which : {RIDER_LEFT_GRIP, RIDER_RIGHT_GRIP})
        sphere_at(out, f.anchor + load3(model->rider_points[which]), 0.12f);
      break;
    case BODY_FORK_LOWER:
      // The top sphere is centred 0.1 below the tube's end; with its radius of 0.11 it reaches
      // -0.49, about level with the end at -0.5.
      for (float side : {-hs, hs})
        sphere_along(out, f.leg(side, f.axle_s), f.leg(side, INNER_TUBE_TOP - 0.1f), 3, 0.11f);
      break;
    case BODY_SWINGARM: {
      V3 pivot = load3(model->swingarm_pivot), axle = load3(model->rear_wheel_spec.pos);
      float hx = model->frame_size[0] / 2;
      // The first sphere starts 15 % of the way from the pivot, which has a sphere of its own on
      // the centre plane.
      for (float side : {-hx, hx})
        sphere_along(out, pivot + (axle - pivot) * 0.15f + X * side, axle + X * side, 3, 0.13f);
      sphere_at(out, pivot, 0.15f);
      sphere_at(out, pivot + (axle - pivot) * 0.25f, 0.12f);
      break;
    }
    case BODY_RIDER: {
      V3 rider = load3(model->rider_pos);
      auto at = [&](int which) { return rider + load3(model->rider_points[which]); };
      V3 shoulders = (at(RIDER_LEFT_SHOULDER) + at(RIDER_RIGHT_SHOULDER)) * 0.5f;
      V3 hips = (at(RIDER_LEFT_HIP) + at(RIDER_RIGHT_HIP)) * 0.5f;
      sphere_at(out, at(RIDER_HEAD), 0.42f);
      // Three torso spheres, at 0.15, 0.425 and 0.7 of the way from shoulders to hips. Elbows,
      // knees, hands and feet get none.
      sphere_along(out, shoulders + (hips - shoulders) * 0.15f,
                   shoulders + (hips - shoulders) * 0.7f, 3, 0.36f);
      for (int which : {RIDER_LEFT_SHOULDER, RIDER_RIGHT_SHOULDER, RIDER_LEFT_HIP, RIDER_RIGHT_HIP})
        sphere_at(out, at(which), 0.28f);
      break;
    }
    case BODY_FRONT_WHEEL:
    case BODY_REAR_WHEEL: {
      const WheelSpec& spec =
          body == BODY_FRONT_WHEEL ? model->front_wheel_spec : model->rear_wheel_spec;
      for (int i = 0; i < WHEEL_RING_SPHERES; i++) {
        // Steps of 30 degrees, from the top toward the rear. The centres lie on the middle line of
        // the tyre's tube, so each sphere just touches the tyre's outer edge.
        double angle = 2 * M_PI * i / WHEEL_RING_SPHERES;
        sphere_at(out,
                  load3(spec.pos) + V3{0, (float)(spec.major_radius * cos(angle)),
                                       (float)(spec.major_radius * sin(angle))},
                  spec.tube_radius);
      }
      break;
    }
  }
  return out;
}

}  // namespace

// Returns the solids of all seven bodies in one list, in the rest frame. add_wheel() leaves the
// body to its caller, so it is set here; the other helpers set their own.
std::vector<BikeSolid> bike_geometry(const BikeModel* model) {
  Builder b;
  Fork f = fork_of(model);
  b.body = BODY_FRONT_WHEEL;
  // The front brake disc is on the left. The rear one, below, is on the right with its sprocket on
  // the left.
  add_wheel(b, model->front_wheel_spec, -0.24f, 0.45f, 0);
  b.body = BODY_REAR_WHEEL;
  add_wheel(b, model->rear_wheel_spec, 0.22f, 0.38f, 0.36f);
  add_fork(b, model, f);
  add_frame(b, model, f);
  add_swingarm(b, model);
  add_rider(b, model);
  return b.solids;
}

// Finds the exact box along the coordinate axes, one axis at a time, from the meaning each kind
// gives to its fields.
void bike_solid_bounds(const BikeSolid& s, float low[3], float high[3]) {
  for (int k = 0; k < 3; k++) {
    float lo = 0, hi = 0;
    switch (s.kind) {
      case SOLID_TUBE:
      case SOLID_DISC: {
        // The end caps' extent across axis k is radius * sqrt(1 - axis_k^2).
        V3 d = unit_or(load3(s.b) - load3(s.a), X);
        float dk = k == 0 ? d.x : k == 1 ? d.y : d.z;
        // A tube along x adds nothing beyond its ends in x and its full radius in y and z. The
        // clamp to 0 keeps rounding from giving sqrtf a negative number.
        float across = s.radius * sqrtf(fmaxf(0.0f, 1 - dk * dk));
        lo = fminf(s.a[k], s.b[k]) - across;
        hi = fmaxf(s.a[k], s.b[k]) + across;
        break;
      }
      case SOLID_BOX: {
        // Each half vector adds the size of its component on this axis, whatever its sign, so
        // tilted boxes come out right.
        float e = fabsf(s.half[0][k]) + fabsf(s.half[1][k]) + fabsf(s.half[2][k]);
        lo = s.a[k] - e;
        hi = s.a[k] + e;
        break;
      }
      case SOLID_TORUS: {
        float ak = s.b[k];
        // With the axis along x this is just the tube's radius in x and the sum of both radii in y
        // and z.
        float e = s.radius * sqrtf(fmaxf(0.0f, 1 - ak * ak)) + s.tube;
        lo = s.a[k] - e;
        hi = s.a[k] + e;
        break;
      }
      case SOLID_BALL:
        lo = s.a[k] - s.radius;
        hi = s.a[k] + s.radius;
        break;
    }
    low[k] = lo;
    high[k] = hi;
  }
}

// Joins the bounds of every solid of one body. If the list has none, low and high are left
// untouched, so the caller must give them values or be sure the body occurs.
void bike_body_bounds(const std::vector<BikeSolid>& solids, int body, float low[3], float high[3]) {
  bool first = true;
  for (const BikeSolid& s : solids) {
    if (s.body != body) continue;
    float lo[3], hi[3];
    bike_solid_bounds(s, lo, hi);
    for (int k = 0; k < 3; k++) {
      low[k] = first ? lo[k] : fminf(low[k], lo[k]);
      high[k] = first ? hi[k] : fmaxf(high[k], hi[k]);
    }
    first = false;
  }
}

// The origin that the shape spheres of a body are measured from. The swingarm uses swingarm_pos,
// not the pivot its solids are built from, and any value not listed gets the rider's position.
void bike_body_rest_position(const BikeModel* model, int body, float out[3]) {
  const float* p = nullptr;
  switch (body) {
    case BODY_FRAME:
      p = model->frame_pos;
      break;
    case BODY_FRONT_WHEEL:
      p = model->front_wheel_spec.pos;
      break;
    case BODY_REAR_WHEEL:
      p = model->rear_wheel_spec.pos;
      break;
    case BODY_STEERING:
      p = model->steering_pos;
      break;
    case BODY_FORK_LOWER:
      p = model->fork_lower_pos;
      break;
    case BODY_SWINGARM:
      p = model->swingarm_pos;
      break;
    default:
      p = model->rider_pos;
      break;
  }
  for (int k = 0; k < 3; k++) out[k] = p[k];
}

// Moves the spheres from the shared rest frame to the body's own: a sphere at y = 3.45 on a body
// resting at y = 2.5 ends up at 0.95. Radii don't change, as there is no rotation.
std::vector<BikeSphere> bike_shape_spheres(const BikeModel* model, int body) {
  std::vector<BikeSphere> spheres = rest_spheres(model, body);
  float rest[3];
  bike_body_rest_position(model, body, rest);
  for (BikeSphere& s : spheres)
    for (int k = 0; k < 3; k++) s.centre[k] -= rest[k];
  return spheres;
}

// The steering body takes the fork upper's shape name, and any value not listed falls through to
// the rider's.
const char* bike_shape_name(const BikeModel* model, int body) {
  switch (body) {
    case BODY_FRAME:
      return model->frame_shape_name;
    case BODY_FRONT_WHEEL:
      return model->front_wheel_shape_name;
    case BODY_REAR_WHEEL:
      return model->rear_wheel_shape_name;
    case BODY_STEERING:
      return model->fork_upper_shape_name;
    case BODY_FORK_LOWER:
      return model->fork_lower_shape_name;
    case BODY_SWINGARM:
      return model->swingarm_shape_name;
    default:
      return model->rider_shape_name;
  }
}

BikeSurface bike_shape_surface(int body) {
  return body == BODY_RIDER ? RIDER_SURFACE : PART_SURFACE;
}
