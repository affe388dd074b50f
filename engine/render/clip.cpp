// Lines and fills cut to a rectangle. Near the rectangle plain arithmetic
// is exact enough; a segment from far away is cut with integers wide enough
// to hold its end points exactly, since the part of it that shows is a
// difference far below the rounding of those points.
#include "clip.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace vizmo::render::paint {

namespace {

// An integer as wide as the cuts need: its sign and its magnitude in
// 32-bit limbs, the least significant first, without leading zeros (zero
// has none). A double is below 2^1024 and a multiple of 2^-1074, so one
// counted in units of the lowest last place of a few of them takes at most
// 2151 bits (68 limbs), a sum one more, and a product of two sums 136
// limbs. Held in place: a cut allocates nothing.
struct Big {
    static constexpr std::size_t most = 140;
    bool negative = false;
    std::size_t n = 0;
    std::array<std::uint32_t, most> limb;

    void trim()
    {
        while (n > 0 && limb[n - 1] == 0)
            --n;
    }
};

int compare_magnitude(const Big& a, const Big& b)
{
    if (a.n != b.n)
        return a.n < b.n ? -1 : 1;
    for (std::size_t k = a.n; k-- > 0;)
        if (a.limb[k] != b.limb[k])
            return a.limb[k] < b.limb[k] ? -1 : 1;
    return 0;
}

// |a| + |b|, with the sign given.
Big add_magnitude(const Big& a, const Big& b, bool negative)
{
    const Big& longer = a.n >= b.n ? a : b;
    const Big& shorter = a.n >= b.n ? b : a;
    Big out;
    out.negative = negative;
    std::uint64_t carry = 0;
    for (std::size_t k = 0; k < longer.n; ++k) {
        const std::uint64_t s = std::uint64_t(longer.limb[k]) + (k < shorter.n ? shorter.limb[k] : 0) + carry;
        out.limb[k] = static_cast<std::uint32_t>(s);
        carry = s >> 32;
    }
    out.n = longer.n;
    if (carry)
        out.limb[out.n++] = static_cast<std::uint32_t>(carry);
    return out;
}

// |a| - |b| for |a| at least |b|, with the sign given.
Big subtract_magnitude(const Big& a, const Big& b, bool negative)
{
    Big out;
    out.negative = negative;
    std::int64_t borrow = 0;
    for (std::size_t k = 0; k < a.n; ++k) {
        const std::int64_t d = std::int64_t(a.limb[k]) - (k < b.n ? b.limb[k] : 0) - borrow;
        borrow = d < 0;
        out.limb[k] = static_cast<std::uint32_t>(d + (borrow << 32));
    }
    out.n = a.n;
    out.trim();
    return out;
}

Big add(const Big& a, const Big& b)
{
    if (a.negative == b.negative)
        return add_magnitude(a, b, a.negative);
    const int c = compare_magnitude(a, b);
    if (c == 0)
        return {};
    return c > 0 ? subtract_magnitude(a, b, a.negative) : subtract_magnitude(b, a, b.negative);
}

Big subtract(const Big& a, Big b)
{
    b.negative = !b.negative && b.n > 0;
    return add(a, b);
}

Big multiply(const Big& a, const Big& b)
{
    Big out;
    if (a.n == 0 || b.n == 0)
        return out;
    out.negative = a.negative != b.negative;
    out.n = a.n + b.n;
    std::fill_n(out.limb.begin(), out.n, 0);
    for (std::size_t i = 0; i < a.n; ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < b.n; ++j) {
            const std::uint64_t t = std::uint64_t(a.limb[i]) * b.limb[j] + out.limb[i + j] + carry;
            out.limb[i + j] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        out.limb[i + b.n] = static_cast<std::uint32_t>(carry);
    }
    out.trim();
    return out;
}

// Every finite double is m 2^e with m a whole number of at most 53 bits;
// the e of that form (the place of its last bit, or below it).
int last_place(double v)
{
    int e;
    std::frexp(v, &e);
    return e - 53;
}

// v as a whole number of units 2^base, base at or below last_place(v).
Big exact(double v, int base)
{
    Big out;
    if (v == 0)
        return out;
    int e;
    const double f = std::frexp(std::fabs(v), &e);
    const auto m = static_cast<std::uint64_t>(std::ldexp(f, 53));
    const int shift = e - 53 - base;
    out.negative = v < 0;
    out.n = static_cast<std::size_t>(shift / 32);
    std::fill_n(out.limb.begin(), out.n, 0);
    for (unsigned __int128 w = static_cast<unsigned __int128>(m) << (shift % 32); w != 0; w >>= 32)
        out.limb[out.n++] = static_cast<std::uint32_t>(w);
    return out;
}

// A nonzero magnitude as a double correctly rounded, times 2^exponent.
double leading(const Big& a, int& exponent)
{
    const std::size_t n = a.n;
    unsigned __int128 w = 0;
    for (std::size_t k = 0; k < 3; ++k)  // the top three limbs, the highest first
        w = (w << 32) | (k < n ? a.limb[n - 1 - k] : 0);
    // Bits below the three top limbs only decide a rounding tie: one
    // sticky bit stands for them (the top limb holds at least one bit, so
    // the rounding place lies well above bit 0).
    bool rest = false;
    for (std::size_t k = 0; k + 3 < n && !rest; ++k)
        rest = a.limb[k] != 0;
    exponent = (static_cast<int>(n) - 3) * 32;
    return static_cast<double>(w | (rest ? 1 : 0));
}

// The lowest last place among the nonzero values.
int base_of(std::initializer_list<double> values)
{
    int base = 0;
    bool any = false;
    for (double v : values)
        if (v != 0) {
            base = any ? std::min(base, last_place(v)) : last_place(v);
            any = true;
        }
    return base;
}

// Whether a point lies near enough to the frame (within 2^20 of its sizes)
// that cuts computed with plain arithmetic err by under 2^-28 of the
// frame. Halves throughout: a frame near the largest double has sizes no
// double holds.
bool near(const Point& p, const Frame& f)
{
    constexpr double reach = 0x1p20;
    const double w = f.x1 / 2 - f.x0 / 2, h = f.y1 / 2 - f.y0 / 2;
    return p.x / 2 >= f.x0 / 2 - reach * w && p.x / 2 <= f.x1 / 2 + reach * w && p.y / 2 >= f.y0 / 2 - reach * h &&
           p.y / 2 <= f.y1 / 2 + reach * h;
}

Point swapped(const Point& p) { return {p.y, p.x}; }

// The sides of a frame: 0 left, 1 right, 2 bottom, 3 top (in the frame's
// own coordinates, y growing upwards).
double side_at(int side, const Frame& f) { return side == 0 ? f.x0 : side == 1 ? f.x1 : side == 2 ? f.y0 : f.y1; }

bool within(int side, const Point& p, const Frame& f)
{
    return side == 0 ? p.x >= f.x0 : side == 1 ? p.x <= f.x1 : side == 2 ? p.y >= f.y0 : p.y <= f.y1;
}

// Where the line through a and b crosses a side of the frame.
Point crossing(const Point& a, const Point& b, int side, const Frame& f, bool plain)
{
    const double at = side_at(side, f);
    if (side < 2)
        return {at, plain ? y_at_near(a, b, at) : y_at(a, b, at)};
    return {plain ? y_at_near(swapped(a), swapped(b), at) : x_at(a, b, at), at};
}

bool finite(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

} // namespace

double y_at(const Point& a, const Point& b, double at)
{
    if (a.y == 0 && b.y == 0)
        return 0;
    // y = (a.y (b.x - at) + b.y (at - a.x)) / (b.x - a.x), each term an
    // exact integer in units of the lowest last place of its coordinates.
    const int xb = base_of({a.x, b.x, at}), yb = base_of({a.y, b.y});
    const Big xa = exact(a.x, xb), xz = exact(b.x, xb), x = exact(at, xb);
    const Big u = subtract(xz, x), v = subtract(x, xa);
    const Big num = add(multiply(exact(a.y, yb), u), multiply(exact(b.y, yb), v)), den = add(u, v);
    if (num.n == 0 || den.n == 0)  // (a.x = b.x has no crossing: a.y stands for it)
        return num.n == 0 ? 0 : a.y;
    int en, ed;
    const double q = leading(num, en) / leading(den, ed);
    return std::ldexp(num.negative != den.negative ? -q : q, en - ed + yb);
}

double x_at(const Point& a, const Point& b, double at) { return y_at(swapped(a), swapped(b), at); }

double y_at_near(const Point& a, const Point& b, double at)
{
    // From the nearer end, which a point on the side keeps exactly.
    const bool from_a = std::fabs(at / 2 - a.x / 2) <= std::fabs(at / 2 - b.x / 2);
    const Point& p = from_a ? a : b;
    const Point& q = from_a ? b : a;
    const double t = (at / 2 - p.x / 2) / (q.x / 2 - p.x / 2);
    return 2 * (p.y / 2 + t * (q.y / 2 - p.y / 2));
}

bool clip_segment(Point& a, Point& b, const Frame& f)
{
    if (!(finite(a) && finite(b)))
        return false;
    const Point given_a = a, given_b = b;
    const bool plain = near(a, f) && near(b, f);
    // Each side in turn cuts the end outside it; every cut comes from the
    // segment as given.
    for (int side = 0; side < 4; ++side) {
        const bool in_a = within(side, a, f), in_b = within(side, b, f);
        if (!in_a && !in_b)
            return false;
        if (!in_a)
            a = crossing(given_a, given_b, side, f, plain);
        else if (!in_b)
            b = crossing(given_a, given_b, side, f, plain);
    }
    return finite(a) && finite(b);
}

std::vector<std::vector<Point>> clip_run(const std::vector<Point>& run, const Frame& f)
{
    std::vector<std::vector<Point>> pieces;
    if (run.size() == 1) {
        if (f.inside(run[0]))
            pieces.push_back(run);
        return pieces;
    }
    std::vector<Point> piece;
    for (std::size_t k = 1; k < run.size(); ++k) {
        Point a = run[k - 1], b = run[k];
        if (!clip_segment(a, b, f)) {
            if (!piece.empty())
                pieces.push_back(std::move(piece));
            piece.clear();
            continue;
        }
        if (!piece.empty() && (piece.back().x != a.x || piece.back().y != a.y)) {
            pieces.push_back(std::move(piece));
            piece.clear();
        }
        if (piece.empty())
            piece.push_back(a);
        piece.push_back(b);
    }
    if (!piece.empty())
        pieces.push_back(std::move(piece));
    return pieces;
}

std::vector<Point> clip_polygon(const std::vector<Point>& poly, const Frame& f)
{
    const std::size_t n = poly.size();
    if (!std::all_of(poly.begin(), poly.end(), finite))
        return {};
    const bool plain = std::all_of(poly.begin(), poly.end(), [&f](const Point& p) { return near(p, f); });
    // A vertex and the line the edge leaving it lies on: the given edge
    // from poly[line] to the next vertex, or none (a side of the frame).
    struct Vertex {
        Point p;
        std::size_t line;
    };
    constexpr std::size_t on_side = static_cast<std::size_t>(-1);
    std::vector<Vertex> now(n);
    for (std::size_t k = 0; k < n; ++k)
        now[k] = {poly[k], k};
    for (int side = 0; side < 4 && !now.empty(); ++side) {
        // Where the edge leaving from crosses this side: on a given edge,
        // computed from its given ends; along an earlier side of the frame
        // (across this one), at their corner.
        auto cross = [&](const Vertex& from) {
            if (from.line == on_side)
                return side < 2 ? Point{side_at(side, f), from.p.y} : Point{from.p.x, side_at(side, f)};
            return crossing(poly[from.line], poly[(from.line + 1) % n], side, f, plain);
        };
        std::vector<Vertex> out;
        out.reserve(now.size() + 4);
        for (std::size_t k = 0; k < now.size(); ++k) {
            const Vertex& cur = now[k];
            const Vertex& prev = now[(k + now.size() - 1) % now.size()];
            if (within(side, cur.p, f)) {
                if (!within(side, prev.p, f))
                    out.push_back({cross(prev), prev.line});
                out.push_back(cur);
            } else if (within(side, prev.p, f)) {
                out.push_back({cross(prev), on_side});
            }
        }
        now.swap(out);
    }
    std::vector<Point> cut;
    cut.reserve(now.size());
    for (const Vertex& v : now)
        if (finite(v.p))
            cut.push_back(v.p);
    return cut;
}

} // namespace vizmo::render::paint
