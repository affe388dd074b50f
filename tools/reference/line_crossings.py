#!/usr/bin/python3
"""Reference crossings for tests/vizmo/clip_test.cpp, from Python's exact
fractions: where the line through two double points a and b crosses the
vertical line x = at, correctly rounded to a double. End points range from
subnormal to near the largest double, most of them far from the crossing
(the segments a plot cuts to its box). Writes tests/vizmo/data/line_crossings.inc."""
import math
import os
import random
from fractions import Fraction


def crossing(ax, ay, bx, by, at):
    ax, ay, bx, by, at = map(Fraction, (ax, ay, bx, by, at))
    y = ay + (at - ax) * (by - ay) / (bx - ax)
    try:
        return float(y)  # int / int: correctly rounded
    except OverflowError:
        return math.inf if y > 0 else -math.inf


def cases():
    rng = random.Random(20240107)
    out = []
    # The box diagonal and level lines from far away, cut at the sides of
    # a box a little larger than [-1, 1].
    for e in (1e3, 1e10, 1e15, 1e20, 1e100, 1e300, 1.7976931348623157e308):
        for at in (-1.05, 1.05, -1.0, 0.0):
            out.append(("diagonal from +-%g" % e, -e, -e, e, e, at))
            out.append(("level line from +-%g" % e, -e, 0.0, e, 1.0, at))
            out.append(("steep line from +-%g" % e, -e / 3, -e, e / 7, e, at))
    # Points given as far values of lines that pass near the box: the
    # doubles nearest to (x, x + c), for offsets c the rounding of x loses.
    for k in range(60):
        e = 2.0 ** rng.uniform(20, 1020)
        c = rng.uniform(-2, 2)
        slope = rng.choice([1.0, -1.0, 3.0, 1 / 3, 1e-5, 1e5])
        ax, bx = -e * rng.uniform(0.5, 1), e * rng.uniform(0.5, 1)
        ay, by = slope * ax + c, slope * bx + c
        if not all(math.isfinite(v) for v in (ay, by)):
            continue
        out.append(("line of slope %g from 2^%.0f" % (slope, math.log2(e)), ax, ay, bx, by,
                    rng.uniform(-1.5, 1.5)))
    # Small boxes and small values: scales down to the subnormals.
    for k in range(30):
        s = 2.0 ** rng.uniform(-1070, -900)
        e = 2.0 ** rng.uniform(-100, 100)
        out.append(("box of 2^%.0f, points at 2^%.0f" % (math.log2(s), math.log2(e)),
                    -e, -e * rng.uniform(0.5, 2), e, e * rng.uniform(0.5, 2), s * rng.uniform(-1, 1)))
    # Near points, where plain arithmetic suffices.
    for k in range(30):
        ax, ay, bx, by = (rng.uniform(-3, 3) for _ in range(4))
        out.append(("near points", ax, ay, bx, by, rng.uniform(min(ax, bx), max(ax, bx))))
    # Crossings past the largest double.
    out.append(("crossing past the doubles", -1.0, -1e308, 1e-300, 1e308, 1.0))
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = os.path.join(here, "..", "..", "tests", "vizmo", "data", "line_crossings.inc")
    lines = ["// Written by tools/reference/line_crossings.py from Python's exact fractions."]
    for what, ax, ay, bx, by, at in cases():
        y = crossing(ax, ay, bx, by, at)
        hexes = ", ".join(v.hex() if math.isfinite(v) else ("inf" if v > 0 else "-inf")
                          for v in (ax, ay, bx, by, at, y))
        lines.append('{"%s", %s},' % (what, hexes))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
