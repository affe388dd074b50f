// Linear programs kept in files of numbers: the blocks that
// tools/reference/lp_restated.py and lp_audit_families.py write, and the
// case files of the audits (tests/optim/data/lp_audit/); and lp's answer to
// one of them, passed dense as the user would write it.
#pragma once

#include "test_support.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace test {

struct FileLp {
    std::string name;
    int m = 0, n = 0, neq = 0;  // the first neq rows equalities, the rest <=
    std::vector<double> A, b, c, lb, ub;  // A column-major
    int status = 1;  // the reference's verdict: 1 ok, 2 infeasible, 3 unbounded
    double optimum = 0;
    double a(int i, int j) const { return A[i + static_cast<std::size_t>(j) * m]; }
    double& a(int i, int j) { return A[i + static_cast<std::size_t>(j) * m]; }
};

inline double lp_number(const std::string& w) { return w == "inf" ? INFINITY : w == "-inf" ? -INFINITY : std::stod(w); }

// Blocks of a generated file: a line "# name status optimum", then m n neq,
// A column-major, c, b, lb, ub as whitespace-separated numbers; comment
// lines holding "Generated" are passed over.
inline std::vector<FileLp> read_lp_blocks(const std::string& path)
{
    std::vector<FileLp> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("# ", 0) != 0 || line.find("Generated") != std::string::npos)
            continue;
        FileLp p;
        std::istringstream head(line.substr(2));
        head >> p.name >> p.status >> p.optimum;
        in >> p.m >> p.n >> p.neq;
        auto take = [&](std::vector<double>& v, std::size_t count) {
            v.resize(count);
            for (double& t : v) {
                std::string w;
                in >> w;
                t = lp_number(w);
            }
        };
        take(p.A, static_cast<std::size_t>(p.m) * p.n);
        take(p.c, p.n);
        take(p.b, p.m);
        take(p.lb, p.n);
        take(p.ub, p.n);
        out.push_back(std::move(p));
    }
    return out;
}

// A case file, named by its stem: comment lines, the first holding the
// reference's verdict ("status 0 optimal objective X", "status 2
// infeasible", "status 3 unbounded"), then m n neq, A column-major, c, b,
// lb, ub. A file of the wrong length gives m = n = 0.
inline FileLp read_lp_case(const std::string& path)
{
    FileLp p;
    p.name = std::filesystem::path(path).stem().string();
    std::ifstream in(path);
    std::string line;
    std::vector<double> v;
    bool first = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '#') {
            const auto at = line.find("status ");
            if (first && at != std::string::npos) {
                std::istringstream words(line.substr(at + 7));
                int code = 0;
                std::string word;
                words >> code >> word;
                p.status = code == 0 ? 1 : code;
                if (word == "optimal" && words >> word && word == "objective")
                    words >> p.optimum;
            }
            first = false;
            continue;
        }
        std::istringstream words(line);
        std::string w;
        while (words >> w)
            v.push_back(lp_number(w));
    }
    if (v.size() < 3)
        return p;
    p.m = static_cast<int>(v[0]);
    p.n = static_cast<int>(v[1]);
    p.neq = static_cast<int>(v[2]);
    const std::size_t m = p.m, n = p.n;
    if (v.size() != 3 + m * n + 3 * n + m) {
        p.m = p.n = 0;
        return p;
    }
    auto at = v.begin() + 3;
    for (auto* part : {&p.A, &p.c, &p.b, &p.lb, &p.ub}) {
        const std::size_t count = part == &p.A ? m * n : part == &p.b ? m : n;
        part->assign(at, at + count);
        at += count;
    }
    return p;
}

struct LpAnswer {
    std::string how;
    std::vector<double> x, lambda;
};

// lp on the problem, A dense, b, c, lb and ub columns. An error on a
// problem in lp's own form is an answer like any other, how "error: " and
// its text, so that a sweep records it and goes on.
inline LpAnswer lp_answer(const FileLp& p)
{
    Mm A(0, 0, 0, p.m, p.n, qv_double), b(0, 0, 0, p.m, 1, qv_double), c(0, 0, 0, p.n, 1, qv_double),
        lb(0, 0, 0, p.n, 1, qv_double), ub(0, 0, 0, p.n, 1, qv_double);
    std::copy(p.A.begin(), p.A.end(), A.addr());
    std::copy(p.b.begin(), p.b.end(), b.addr());
    std::copy(p.c.begin(), p.c.end(), c.addr());
    std::copy(p.lb.begin(), p.lb.end(), lb.addr());
    std::copy(p.ub.begin(), p.ub.end(), ub.addr());
    Mm x, lambda, how;
    const std::string raised =
        error_of([&] { lp(c, A, b, lb, ub, nop_M, Mm(double(p.neq)), Mm(-1.0), i_o, x, lambda, how); });
    if (!raised.empty())
        return {"error: " + raised, {}, {}};
    return {text_of(how), values(x), values(lambda)};
}

} // namespace test
