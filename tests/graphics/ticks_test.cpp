// Tick labels as the renderer lays them out on axes of every size a user
// makes: subplot grids from one cell to a hundred in figures from a stamp
// to a wall, over data from thousandths to millions, across 0 and on log
// scales. Every axis must name at least two ticks (a scale cannot be read
// from one), with labels clear of each other and inside the figure.
#include "engine_fixture.hpp"
#include "picture.hpp"
#include "test_support.hpp"
#include "vizmo4510.h"
#include "vizmo_test.h"

#include <velkor.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

namespace vt = vizmo::test;

class Ticks : public test::engine_fixture {
protected:
    void SetUp() override
    {
        test::engine_fixture::SetUp();
        if (!vt::has_renderer())
            GTEST_SKIP() << "built without the renderer";
    }
};

Mm vec(const std::vector<double>& v)
{
    Mm x = zeros(Mm(1.0), Mm(static_cast<double>(v.size())));
    for (std::size_t k = 0; k < v.size(); ++k)
        *x.addr(static_cast<int>(k) + 1) = v[k];
    return x;
}

double handle(const Mm& h) { return *h.addr(1); }

bool overlap(const vt::DrawnText& a, const vt::DrawnText& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// One series per cell, shifted by the cell's number so no two are alike.
struct Data {
    const char* what;
    bool xlog, ylog;
    std::function<double(double t)> y;  // t runs over 0..1
};

TEST_F(Ticks, EveryAxisOfEveryGridAndFigureSizeLabelsTwoTicksClearOfEachOther)
{
    struct Layout {
        int grid;  // grid x grid subplots
        double width, height;
    };
    const std::vector<Layout> layouts = {
        {1, 120, 90},  {1, 200, 150}, {2, 200, 150},  {2, 560, 420},   {3, 560, 420},
        {4, 560, 420}, {3, 300, 225}, {10, 560, 420}, {10, 900, 675}, {10, 3000, 2000}, {3, 3000, 2000},
    };
    const std::vector<Data> data = {
        {"thousandths", false, false, [](double t) { return 1e-3 * (0.5 + 0.5 * std::sin(10 * t)); }},
        {"millions", false, false, [](double t) { return 1e6 * (0.5 + 0.5 * std::sin(10 * t)); }},
        {"across 0", false, false, [](double t) { return 1000 * std::sin(10 * t); }},
        {"log over nine decades", true, true, [](double t) { return std::pow(10.0, -3 + 9 * t); }},
        {"log within a decade", false, true, [](double t) { return 2 + std::sin(10 * t); }},
        {"log x, small values", true, false, [](double t) { return 1e-3 * t; }},
    };
    for (const Layout& l : layouts)
        for (const Data& d : data) {
            SCOPED_TRACE(std::to_string(l.grid) + "x" + std::to_string(l.grid) + " in " +
                         std::to_string(static_cast<int>(l.width)) + "x" + std::to_string(static_cast<int>(l.height)) +
                         ", " + d.what);
            vt::reset();
            const double fig = handle(figure());
            set(gcf(), TM("Position"), test::row({100, 100, l.width, l.height}));
            std::vector<double> axes;
            for (int k = 1; k <= l.grid * l.grid; ++k) {
                axes.push_back(handle(subplot(Mm(double(l.grid)), Mm(double(l.grid)), Mm(double(k)))));
                std::vector<double> x, y;
                for (int i = 0; i <= 100; ++i) {
                    const double t = i / 100.0;
                    x.push_back(d.xlog ? std::pow(10.0, 4 * t) : 10 * t);
                    y.push_back(d.y(std::fmod(t + 0.07 * k, 1.0)));
                }
                Mm (*front)(const Mm&) = d.xlog && d.ylog ? loglog : d.xlog ? semilogx : d.ylog ? semilogy : plot;
                front(test::cell_row({vec(x), vec(y)}));
            }
            test::keep_picture(fig, "ticks-" + std::to_string(l.grid) + "x" + std::to_string(l.grid) + "-" +
                                        std::to_string(static_cast<int>(l.width)) + "-" + d.what);
            const std::vector<vt::DrawnText> texts = vt::drawn_texts(fig);
            std::map<double, int> xticks, yticks;
            for (const vt::DrawnText& t : texts) {
                if (t.role == "xtick")
                    ++xticks[t.axes];
                if (t.role == "ytick")
                    ++yticks[t.axes];
                EXPECT_TRUE(t.left >= 0 && t.top >= 0 && t.right <= l.width && t.bottom <= l.height)
                    << t.role << " \"" << t.text << "\" at " << t.left << ".." << t.right << " x " << t.top << ".."
                    << t.bottom;
            }
            for (double a : axes) {
                EXPECT_GE(xticks[a], 2) << "x tick labels of axes " << a;
                EXPECT_GE(yticks[a], 2) << "y tick labels of axes " << a;
            }
            for (std::size_t i = 0; i < texts.size(); ++i)
                for (std::size_t j = i + 1; j < texts.size(); ++j)
                    EXPECT_FALSE(overlap(texts[i], texts[j]))
                        << "\"" << texts[i].text << "\" (" << texts[i].role << ") and \"" << texts[j].text << "\" ("
                        << texts[j].role << ")";
        }
}

// The grid of the report: a 3 x 3 grid of sines of amplitude 1000 in the
// default figure names -1000, 0 and 1000 on each y axis, and the tick
// labels read as numbers that grow up the axis.
TEST_F(Ticks, SmallSubplotsNameTheirScale)
{
    const double fig = handle(figure());
    std::vector<double> axes;
    for (int k = 1; k <= 9; ++k) {
        axes.push_back(handle(subplot(Mm(3.0), Mm(3.0), Mm(double(k)))));
        std::vector<double> x, y;
        for (int i = 0; i <= 100; ++i) {
            x.push_back(i / 10.0);
            y.push_back(1000 * std::sin(i / 10.0 + k));
        }
        plot(test::cell_row({vec(x), vec(y)}));
    }
    test::keep_picture(fig, "ticks-report-3x3");
    std::map<double, std::vector<vt::DrawnText>> ylabels;
    for (const vt::DrawnText& t : vt::drawn_texts(fig))
        if (t.role == "ytick")
            ylabels[t.axes].push_back(t);
    for (double a : axes) {
        SCOPED_TRACE(a);
        const std::vector<vt::DrawnText>& l = ylabels[a];
        ASSERT_GE(l.size(), 2u);
        for (std::size_t k = 1; k < l.size(); ++k) {
            EXPECT_GT(std::strtod(l[k].text.c_str(), nullptr), std::strtod(l[k - 1].text.c_str(), nullptr));
            EXPECT_LT(l[k].top, l[k - 1].top) << "larger values higher up";
        }
        EXPECT_LE(std::strtod(l.front().text.c_str(), nullptr), -500);
        EXPECT_GE(std::strtod(l.back().text.c_str(), nullptr), 500);
    }
}

} // namespace
