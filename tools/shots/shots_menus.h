// The menus' pictures for the pictures tool.
#pragma once

#include <functional>
#include <string>

struct OrbaWindow;

// Writes every page's picture at width x height into out. race, when given, draws the race frame that two of the
// pictures lie over. With bench_frames > 0 the frame cost of four pages
// over the title is printed. 0 when a frame or a file failed.
int shots_menus(OrbaWindow* window, const std::string& out, int width, int height,
                const std::function<void()>& race, int bench_frames);
