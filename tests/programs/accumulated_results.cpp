// A parameter sweep that keeps its results the way a program does: each
// run's energies and states appended to the fields of a struct array
// element, its positions to a cell element and to an element of a struct
// array inside a struct, its turning points to a list inside a nested
// struct, and a checkpoint of everything taken halfway.
// Expected values are the same recurrence run in plain C loops.
#include "check.hpp"

#include <cmath>
#include <cstdio>
#include <vector>

using program::held;
using program::near;
using program::same;

namespace {

struct Trace {
    std::vector<double> x, v, energy, turns;
};

// x'' = -x - b x' by explicit steps of h.
void step(double& x, double& v, double b, double h)
{
    const double a = -x - b * v;
    x += h * v;
    v += h * a;
}

Trace plain_run(double b, double h, int steps)
{
    Trace t;
    double x = 1, v = 0;
    for (int k = 1; k <= steps; ++k) {
        const double before = v;
        step(x, v, b, h);
        t.x.push_back(x);
        t.v.push_back(v);
        t.energy.push_back(0.5 * (x * x + v * v));
        if (before > 0 && v <= 0)
            t.turns.push_back(x);
    }
    return t;
}

} // namespace

int main()
{
    initM2(4510, sizeof(Mm));
    const double dampings[] = {0.0, 0.05, 0.5};
    const int runs = 3, steps = 60000;
    const double h = 1e-3;

    Mm results;       // results(run).energy, results(run).state
    Mm positions;     // positions{run}
    Mm summary;       // summary.turns.(run) as summary.turns{run}
    Mm study;         // study.runs(run).x
    Mm checkpoint, first_positions;
    for (int run = 1; run <= runs; ++run) {
        const double b = dampings[run - 1];
        results(run).member("damping") = b;
        results(run).member("energy") = Mm();
        results(run).member("state") = Mm();
        positions.br(run) = Mm();
        summary.member("turns").br(run) = Mm();
        study.member("runs")(run).member("x") = Mm();
        double x = 1, v = 0;
        for (int k = 1; k <= steps; ++k) {
            const double before = v;
            step(x, v, b, h);
            // energy(end + 1) = e, state(:, end + 1) = [x; v]
            results(run).member("energy")(results(run).member("energy").size() + 1) = 0.5 * (x * x + v * v);
            results(run).member("state")(c_p, k) = (BR(x), semi, v);
            positions.br(run)(positions.br(run).size() + 1) = x;
            study.member("runs")(run).member("x")(study.member("runs")(run).member("x").size() + 1) = x;
            if (before > 0 && v <= 0)
                summary.member("turns").br(run)(summary.member("turns").br(run).size() + 1) = x;
            if (run == 2 && k == steps / 2) {
                checkpoint = results;
                first_positions = Mm(positions.br(1));
            }
        }
    }
    held("the results", {&results, &positions, &summary, &study, &checkpoint});

    for (int run = 1; run <= runs; ++run) {
        const Trace t = plain_run(dampings[run - 1], h, steps);
        const Mm energy(results(run).member("energy"));
        const Mm state(results(run).member("state"));
        const Mm xs(positions.br(run));
        const Mm turns(summary.member("turns").br(run));
        same("energy", energy, 1, steps, t.energy);
        same("positions", xs, 1, steps, t.x);
        same("positions in study.runs(run).x", Mm(study.member("runs")(run).member("x")), 1, steps, t.x);
        same("turning points", turns, 1, int(t.turns.size()), t.turns);
        std::vector<double> rows;
        for (int k = 0; k < steps; ++k) {
            rows.push_back(t.x[k]);
            rows.push_back(t.v[k]);
        }
        same("states", state, 2, steps, rows);
        // Summaries through the library against plain sums.
        double total = 0, top = 0;
        for (double e : t.energy) {
            total += e;
            top = std::fmax(top, e);
        }
        near("sum(energy)", sum(energy).r(), total, 1e-12);
        near("max(energy)", max(energy).r(), top);
        near("the last state's position", Mm(state(1, steps)).r(), t.x.back());
    }
    // Without damping the scheme gains energy each step; with it the energy
    // falls: the first and last energies say so.
    program::record(Mm(results(1).member("energy")(steps)).r() > 0.5, "the undamped run gains energy");
    program::record(Mm(results(3).member("energy")(steps)).r() < 0.5, "the damped run loses energy");

    // The checkpoint holds run 1 whole and run 2 up to halfway; the copy of
    // the first positions is as it was when taken.
    const Trace t1 = plain_run(dampings[0], h, steps), t2 = plain_run(dampings[1], h, steps / 2);
    same("checkpoint, run 1 energy", Mm(checkpoint(1).member("energy")), 1, steps, t1.energy);
    same("checkpoint, run 2 energy", Mm(checkpoint(2).member("energy")), 1, steps / 2, t2.energy);
    near("checkpoint, runs", checkpoint.size(), 2);
    same("first positions as taken", first_positions, 1, steps, t1.x);
    return program::finish("accumulated_results");
}
