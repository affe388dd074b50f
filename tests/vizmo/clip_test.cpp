// Lines and fills cut to a rectangle: where a line crosses a side, checked
// against exact fractions, and segments and polygons from anywhere in the
// doubles cut where their lines say.
#include "render/clip.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

using vizmo::render::paint::clip_polygon;
using vizmo::render::paint::clip_segment;
using vizmo::render::paint::Frame;
using vizmo::render::paint::Point;
using vizmo::render::paint::x_at;
using vizmo::render::paint::y_at;
using vizmo::render::paint::y_at_near;

constexpr double inf = std::numeric_limits<double>::infinity();

// The distance in units in the last place between two finite doubles of
// one sign (or zero).
std::int64_t ulps(double a, double b)
{
    auto key = [](double v) {
        std::int64_t i;
        std::memcpy(&i, &v, sizeof i);
        return i < 0 ? std::numeric_limits<std::int64_t>::min() - i : i;
    };
    const std::int64_t d = key(a) - key(b);
    return d < 0 ? -d : d;
}

struct Crossing {
    const char* what;
    double ax, ay, bx, by, at, y;
};

TEST(Clip, CrossingsAgreeWithExactFractions)
{
    const std::vector<Crossing> cases = {
#include "data/line_crossings.inc"
    };
    ASSERT_GT(cases.size(), 150u);
    for (const Crossing& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ": (" << c.ax << ", " << c.ay << ") to (" << c.bx << ", "
                                        << c.by << ") at x = " << c.at);
        const Point a{c.ax, c.ay}, b{c.bx, c.by};
        // Either way along the segment, and with the axes swapped.
        for (double got : {y_at(a, b, c.at), y_at(b, a, c.at), x_at({c.ay, c.ax}, {c.by, c.bx}, c.at)}) {
            if (std::isinf(c.y)) {
                EXPECT_EQ(got, c.y);
                continue;
            }
            EXPECT_LE(ulps(got, c.y), 2) << got << " against " << c.y;
        }
        // Scaled by powers of two on each axis, the crossing scales with
        // them, as long as nothing leaves the normal doubles.
        for (int kx : {-600, -7, 9, 500})
            for (int ky : {-600, 3, 500}) {
                const double sx = std::ldexp(1.0, kx), sy = std::ldexp(1.0, ky);
                const double want = c.y * sy;
                bool normal = std::isnormal(want) || want == 0;
                for (double v : {c.ax * sx, c.bx * sx, c.at * sx, c.ay * sy, c.by * sy})
                    normal = normal && (v == 0 || (std::isnormal(v) && std::isfinite(v)));
                if (!normal || std::isinf(c.y))
                    continue;
                EXPECT_LE(ulps(y_at({c.ax * sx, c.ay * sy}, {c.bx * sx, c.by * sy}, c.at * sx), want), 2)
                    << "scaled by 2^" << kx << ", 2^" << ky;
            }
    }
}

// Plain arithmetic, for points within 2^20 frame sizes of the frame, errs
// by a tiny part of the frame; the exact crossing is the judge.
TEST(Clip, PlainArithmeticNearTheFrameAgreesWithTheExactCrossing)
{
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(-1, 1);
    for (int k = 0; k <= 20; ++k)
        for (double centre : {0.0, 1e3, -1e12}) {
            SCOPED_TRACE(testing::Message() << "points within 2^" << k << " of a frame at " << centre);
            const double reach = std::ldexp(1.0, k);
            for (int trial = 0; trial < 200; ++trial) {
                // A segment across the frame's x = at, as the cut meets them.
                const double at = centre + unit(rng);
                const Point a{at - reach * std::fabs(unit(rng)), centre + reach * unit(rng)};
                const Point b{at + reach * std::fabs(unit(rng)), centre + reach * unit(rng)};
                if (a.x == b.x)
                    continue;
                const double exact = y_at(a, b, at), plain = y_at_near(a, b, at);
                EXPECT_LE(std::fabs(plain - exact), 0x1p-28 + 8 * std::fabs(centre) * 0x1p-52)
                    << "(" << a.x << ", " << a.y << ") to (" << b.x << ", " << b.y << ") at " << at;
            }
        }
}

// The box [-1, 1] (a little larger, as a plot's frame is) crossed by
// lines from 2^k for every k the doubles hold: the diagonal runs corner to
// corner, a level line from (-e, 0) to (e, 1) crosses at height 1/2, a line
// beside the corner misses it, and each end inside stays where it is.
TEST(Clip, SegmentsFromAnywhereAreCutWhereTheirLinesCross)
{
    const double side = 1.05;
    const Frame f{-side, -side, side, side};
    // Plain arithmetic near the frame errs by up to 2^-28 of it.
    auto expect_point = [](const Point& got, double x, double y) {
        EXPECT_NEAR(got.x, x, 1e-8);
        EXPECT_NEAR(got.y, y, 1e-8);
    };
    for (int k = 1; k <= 1023; k += 2) {
        const double e = std::ldexp(1.0, k) * (k < 1023 ? 1.5 : 1.0);
        SCOPED_TRACE(testing::Message() << "from +-" << e);
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(reversed ? "drawn backwards" : "drawn forwards");
            auto cut = [&](Point a, Point b, bool& shows) {
                if (reversed)
                    std::swap(a, b);
                shows = clip_segment(a, b, f);
                if (reversed)
                    std::swap(a, b);
                return std::pair<Point, Point>{a, b};
            };
            bool shows = false;
            auto [a, b] = cut({-e, -e}, {e, e}, shows);
            ASSERT_TRUE(shows) << "the diagonal";
            expect_point(a, -side, -side);
            expect_point(b, side, side);

            std::tie(a, b) = cut({-e, 0}, {e, 1}, shows);
            ASSERT_TRUE(shows) << "the level line";
            expect_point(a, -side, (e / 2 - side / 2) / e);
            expect_point(b, side, (e / 2 + side / 2) / e);

            // One end inside: it stays; the other is cut at the corner.
            std::tie(a, b) = cut({0.25, 0.25}, {e, e}, shows);
            ASSERT_TRUE(shows) << "half the diagonal";
            EXPECT_EQ(a.x, 0.25);
            EXPECT_EQ(a.y, 0.25);
            expect_point(b, side, side);

            // Parallel to the diagonal, passing 0.15 above the top left
            // corner (given by end points that keep that offset exactly).
            const double far = std::ldexp(1.0, std::min(k, 40));
            cut({-far, -far + 2.25}, {far, far + 2.25}, shows);
            EXPECT_FALSE(shows) << "a line beside the corner";

            // Both ends past one side.
            cut({-e, 2}, {e, 2}, shows);
            EXPECT_FALSE(shows) << "above the box";
        }
    }
}

double area(const std::vector<Point>& poly)
{
    double twice = 0;
    for (std::size_t k = 0; k < poly.size(); ++k) {
        const Point& p = poly[k];
        const Point& q = poly[(k + 1) % poly.size()];
        twice += p.x * q.y - q.x * p.y;
    }
    return std::fabs(twice) / 2;
}

// Fills from far away keep what lies in the frame: below the diagonal,
// half the frame; a square round it, all of it; a slanted band of width 1
// across it, its share; and nothing of a triangle beside it.
TEST(Clip, PolygonsFromAnywhereKeepTheirPartInTheFrame)
{
    const Frame f{-1, -1, 1, 1};
    for (int k = 1; k <= 1023; k += 3) {
        const double e = std::ldexp(1.0, k);
        SCOPED_TRACE(testing::Message() << "from 2^" << k);
        struct Case {
            const char* what;
            std::vector<Point> poly;
            double area;
        };
        const std::vector<Case> cases = {
            {"below the diagonal", {{-e, -e}, {e, e}, {e, -e}}, 2},
            {"above the diagonal, clockwise", {{-e, -e}, {-e, e}, {e, e}}, 2},
            {"a square round the frame", {{-e, -e}, {e, -e}, {e, e}, {-e, e}}, 4},
            // Between the lines y = x / 2 - 0.5 and y = x / 2 + 0.5: the
            // band of the frame from x = -1 to 1 is 1 high all along.
            {"a band across", {{-e, -e / 2 - 0.5}, {e, e / 2 - 0.5}, {e, e / 2 + 0.5}, {-e, -e / 2 + 0.5}}, 2},
            {"beside the frame", {{2, -e}, {e, e}, {e, -e}}, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Where e rounds the band's offsets away, its edges are the
            // lines through the doubles given; skip it there.
            if (c.what[0] == 'a' && c.what[2] == 'b' && (-e / 2 - 0.5) + e / 2 != -0.5)
                continue;
            const std::vector<Point> cut = clip_polygon(c.poly, f);
            for (const Point& p : cut)
                EXPECT_TRUE(f.inside(p)) << p.x << ", " << p.y;
            EXPECT_NEAR(cut.size() >= 3 ? area(cut) : 0.0, c.area, 1e-12);
        }
    }
}

} // namespace
