// qp beside the KKT solves of its standard form: a run costs some number of
// them, and the ratio of the whole run to that many sparse solves of the
// whole standard form (what each was before the systems were reduced to
// the problem's own variables) shows what the reduction saves and what the
// value operations around them add; and qp with the default BLAS threads
// against one.
#include "bench_util.hpp"

#include "optim/qp.hpp"

#include <string>

namespace {

bench::library_started started;

// 100 variables, a dense strictly convex H, 60 inequality rows of which a
// part binds at the optimum.
struct problem {
    Mm H, f, A, b;
    problem()
    {
        const int n = 100, m = 60;
        randM(TM("seed"), Mm(11.0));
        const Mm B = randM(double(n), double(n)) - Mm(0.5);
        H = dot_transpose(B) * B + Mm(double(n)) * eye(Mm(double(n)));
        f = (randM(double(n), 1.0) - Mm(0.5)) * Mm(20.0);
        A = randM(double(m), double(n)) - Mm(0.5);
        b = A * ((randM(double(n), 1.0) - Mm(0.5)) * Mm(0.2)) + randM(double(m), 1.0) * Mm(0.1);
    }
};

// The whole system of a phase-2 step, in the standard form: split
// variables, one slack per row, a positive diagonal beside H.
Mm kkt_matrix(const problem& p)
{
    const int n = p.H.rows(), m = p.A.rows(), ns = 2 * n + m;
    const Mm As = horzcat(horzcat(p.A, -p.A), speye(Mm(double(m))));
    const Mm Hs = vertcat(horzcat(vertcat(horzcat(p.H, -p.H), horzcat(-p.H, p.H)), zeros(double(2 * n), double(m))),
                          zeros(double(m), double(ns)));
    return vertcat(horzcat(Hs + speye(Mm(double(ns))), dot_transpose(As)),
                   horzcat(As, sparse(Mm(double(m)), Mm(double(m)))));
}

// One qp call with the seed its start draws from fixed: its KKT solves go
// to solves, and solved stays true while every call ends "ok".
void solve_once(const Mm& H, const Mm& f, const Mm& A, const Mm& b, const Mm& low, const Mm& high, int& solves,
                bool& solved)
{
    randM(TM("seed"), Mm(5489.0));
    Mm x, lambda, how;
    qp(H, f, A, b, low, high, Mm(), Mm(0.0), Mm(-1.0), i_o, x, lambda, how);
    solves = qp_kkt_solves();
    char verdict[16];
    Mstr(how, verdict, sizeof verdict);
    solved = solved && std::string(verdict) == "ok";
    benchmark::DoNotOptimize(x);
}

void QpVersusItsSolves(benchmark::State& state)
{
    const problem p;
    const Mm K = sparse(kkt_matrix(p));
    const Mm rhs = ones(double(K.rows()), 1.0);
    int solves = 0;
    bool solved = true;
    bench::run_with_baseline(
        state,
        [&] { solve_once(p.H, p.f, p.A, p.b, Mm(), Mm(), solves, solved); },
        [&] {
            for (int k = 0; k < solves; ++k)
                benchmark::DoNotOptimize(mldivide(K, rhs));
        });
    state.counters["kkt_solves"] = solves;
    if (!solved)
        state.SkipWithError("qp did not solve the problem");
}
BENCHMARK(QpVersusItsSolves)->Unit(benchmark::kMillisecond);

// The same qp with the BLAS threads the process started with against one
// BLAS thread: "x_one_thread" above 1 is time lost to spinning threads.
void QpThreads(benchmark::State& state)
{
    const problem p;
    bench::run_against_one_thread(state, [&] {
        randM(TM("seed"), Mm(5489.0));
        Mm x, lambda, how;
        qp(p.H, p.f, p.A, p.b, Mm(), Mm(), Mm(), Mm(0.0), Mm(-1.0), i_o, x, lambda, how);
        benchmark::DoNotOptimize(x);
    });
}
BENCHMARK(QpThreads)->Unit(benchmark::kMillisecond);

// An objective that is not convex, past the order 200 up to which the
// descent takes eigendecompositions: qp on it (the descent to a checked
// local minimum) against qp on the convex problem of the same shape (the
// interior-point phases alone, which are what it ran before). "x_baseline"
// is the cost of the guarantee.
//   separable: H = diag(d), d = -1 and 1.5 in turn (sparse), in the box
//   [-1, 1]; the convex one has |d|.
//   rows: H = (B + B')/2 - n/4 I dense, B uniform in [0, 1]^(n x n), in
//   the box with 20 rows through it; the convex one is B'B/n + I.
struct nonconvex_problem {
    Mm H, convex, f, A, b, low, high;
    nonconvex_problem(int n, bool rows)
    {
        randM(TM("seed"), Mm(17.0));
        f = randM(double(n), 1.0) - Mm(0.5);
        low = -ones(double(n), 1.0);
        high = ones(double(n), 1.0);
        if (!rows) {
            Mm d(0, 0, 0, n, 1, qv_double), index(0, 0, 0, n, 1, qv_double);
            for (int j = 0; j < n; ++j) {
                d.addr()[j] = j % 2 == 0 ? -1 : 1.5;
                index.addr()[j] = j + 1;
            }
            H = sparse(index, index, d, Mm(double(n)), Mm(double(n)));
            convex = abs(H);
            A = Mm();
            b = Mm();
            return;
        }
        const Mm B = randM(double(n), double(n));
        H = (B + dot_transpose(B)) / Mm(2.0) - Mm(n / 4.0) * eye(Mm(double(n)));
        convex = dot_transpose(B) * B / Mm(double(n)) + eye(Mm(double(n)));
        A = randM(20.0, double(n)) - Mm(0.5);
        b = randM(20.0, 1.0) + Mm(0.2);
    }
};

std::size_t warnings = 0;
void count_warning(const char* text) { warnings += text[0] != 0; }

void QpNonConvex(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const nonconvex_problem p(n, state.range(1) != 0);
    qv_text_handler previous = qv_set_warning_handler(count_warning);
    bool local = true;
    auto run = [&](const Mm& H) {
        randM(TM("seed"), Mm(5489.0));
        Mm x, lambda, how;
        qp(H, p.f, p.A, p.b, p.low, p.high, Mm(), Mm(0.0), Mm(-1.0), i_o, x, lambda, how);
        char verdict[16];
        Mstr(how, verdict, sizeof verdict);
        local = local && std::string(verdict) == "ok";
        benchmark::DoNotOptimize(x);
    };
    warnings = 0;
    bench::run_with_baseline(state, [&] { run(p.H); }, [&] { run(p.convex); });
    qv_set_warning_handler(previous);
    state.counters["warnings"] = double(warnings);
    if (!local)
        state.SkipWithError("qp gave no local minimum");
}
BENCHMARK(QpNonConvex)
    ->ArgsProduct({{250, 500, 1000, 2000}, {0}})
    ->ArgsProduct({{250, 500}, {1}})
    ->Unit(benchmark::kMillisecond);


// A dense strictly convex H in a box, with dense rows (20, or the second
// argument): the interior-point phases on a standard form whose KKT
// systems, solved reduced, are dense of order n, against the plain dense
// solve of the unconstrained minimum H\-f. "x_baseline" is what the bounds
// and rows cost. (Before the reduced systems, 500 variables with 20 rows
// took 21.7 s, x_baseline 5900.)
struct dense_box_problem {
    Mm H, f, A, b, low, high;
    explicit dense_box_problem(int n, int rows = 20)
    {
        randM(TM("seed"), Mm(23.0));
        const Mm B = randM(double(n), double(n));
        H = dot_transpose(B) * B / Mm(double(n)) + eye(Mm(double(n)));
        H = (H + dot_transpose(H)) / Mm(2.0);
        f = (randM(double(n), 1.0) - Mm(0.5)) * Mm(4.0);
        A = randM(double(rows), double(n)) - Mm(0.5);
        b = randM(double(rows), 1.0) + Mm(0.2);
        low = -ones(double(n), 1.0);
        high = ones(double(n), 1.0);
    }
};

void QpDenseBox(benchmark::State& state)
{
    const dense_box_problem p(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    bool solved = true;
    int solves = 0;
    bench::run_with_baseline(
        state,
        [&] { solve_once(p.H, p.f, p.A, p.b, p.low, p.high, solves, solved); },
        [&] { benchmark::DoNotOptimize(mldivide(p.H, -p.f)); });
    state.counters["kkt_solves"] = solves;
    if (!solved)
        state.SkipWithError("qp did not solve the problem");
}
BENCHMARK(QpDenseBox)
    ->Args({250, 20})
    ->Args({500, 20})
    ->Args({500, 250})
    ->Args({1000, 20})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// 500 dense inequality rows on 250 variables around the point 3 (every
// variable), which the start does not meet: phase 1's systems carry the
// dense rows whole. Against the same plain dense solve as above. (Before
// the reduced systems: 27 s, x_baseline 29000.)
void QpDenseRows(benchmark::State& state)
{
    const int n = 250, m = 500;
    randM(TM("seed"), Mm(29.0));
    const Mm B = randM(double(n), double(n));
    const Mm H = dot_transpose(B) * B / Mm(double(n)) + eye(Mm(double(n)));
    const Mm f = randM(double(n), 1.0) - Mm(0.5);
    const Mm A = randM(double(m), double(n)) - Mm(0.5);
    const Mm b = A * (ones(double(n), 1.0) * Mm(3.0)) + randM(double(m), 1.0);
    bool solved = true;
    int solves = 0;
    bench::run_with_baseline(
        state,
        [&] { solve_once(H, f, A, b, Mm(), Mm(), solves, solved); },
        [&] { benchmark::DoNotOptimize(mldivide(H, -f)); });
    state.counters["kkt_solves"] = solves;
    if (!solved)
        state.SkipWithError("qp did not solve the problem");
}
BENCHMARK(QpDenseRows)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
