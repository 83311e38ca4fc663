// The billboard pass without GL: depth keys, the list of billboards in
// front of the camera plane, its stable radix sort (farthest first) and
// the batching that pulls same-texture billboards together where that
// changes nothing on screen.
#pragma once

struct Billboard;

// floor(depth * 1024 + 2^24), held to 0..2^31 - 1 before the conversion
// so that a billboard far outside the field keeps a defined key.
int billboard_key(float depth);
// Writes every drawable billboard's key (along back, the camera's back
// axis) and lists, in index order, those in front of the camera's plane.
// Returns the count; list has room for every billboard.
int billboard_list(Billboard* boards, int count, const float* eye, const float* back, int* list);
// Stable sort of count entries by key, least significant byte first,
// skipping the bytes that every key shares.
void billboard_radix_sort(const Billboard* boards, int* list, int count);
// Moves a later billboard with the same texture up behind entry p when
// it overlaps none of those it passes, as seen from above from the eye;
// right is the billboards' horizontal right vector. list ends with -1.
void billboard_batch(const Billboard* boards, int* list, int lookahead, const float* eye,
                     const float* right);
// The window a lookahead from outside (settings file, console) may take:
// 0 and 1 keep the depth order, and a window wider than this would make a
// frame's search far too slow for any track's billboards.
constexpr int BILLBOARD_LOOKAHEAD_MAX = 65536;
int billboard_lookahead_clamp(int lookahead);
