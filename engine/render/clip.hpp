// Lines and fills cut to a rectangle before they are drawn. A cut is
// computed from the end points as they are given, so its error is relative
// to the rectangle for any finite end points: a segment from 1e300 crosses a
// box of size 1 where its line does. Internal to the engine; no cairo here.
#pragma once

#include <vector>

namespace vizmo::render::paint {

struct Point {
    double x, y;
};

// The rectangle x0 <= x <= x1, y0 <= y <= y1.
struct Frame {
    double x0, y0, x1, y1;
    bool inside(const Point& p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
};

// The y of the line through a and b (a.x != b.x) at x = at, and the x at
// y = at (a.y != b.y), of the exact line through those points: within two
// units in the last place of the exact answer, whatever the points (only
// the final quotient rounds). Past the doubles, +-Inf.
double y_at(const Point& a, const Point& b, double at);
double x_at(const Point& a, const Point& b, double at);

// The same with plain arithmetic: a few units in the last place of the
// larger of the coordinates involved, so only for points near the answer.
double y_at_near(const Point& a, const Point& b, double at);

// The part of the segment a-b inside the frame: false when none is.
bool clip_segment(Point& a, Point& b, const Frame& f);

// A run of points cut to the frame: the pieces of it inside, each a run of
// its own.
std::vector<std::vector<Point>> clip_run(const std::vector<Point>& run, const Frame& f);

// A closed polygon cut to the frame, for fills: each side of the frame in
// turn (Sutherland and Hodgman), every crossing computed from the edge the
// polygon was given, never from a point an earlier side made.
std::vector<Point> clip_polygon(const std::vector<Point>& poly, const Frame& f);

} // namespace vizmo::render::paint
