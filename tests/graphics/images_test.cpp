// im2double: the one numeric form image data takes in the engine.
#include "picture.hpp"
#include "test_support.hpp"
#include "vizmo_test.h"

#include <cmath>

#include <vector>

namespace {

TEST(Images, Im2doubleConvertsUint8AndPassesDoubles)
{
    const Mm indices = im2double(test::bytes(1, 2, {0, 255}));
    EXPECT_EQ(indices.gettype(), qv_double);
    EXPECT_EQ(test::values(indices), (std::vector<double>{1, 256}));

    const int dims[3] = {2, 2, 3};
    Mm white(0, 0, 0, 3, dims, qv_uint8);
    // Fills all 12 bytes of the 2x2x3 array, counted from 1, through the byte form of getpr.
    for (int k = 1; k <= white.size(); ++k)
        *white.getpr((unsigned char*)nullptr, k) = 255;
    // Three planes make a true-colour image: 255 / 255 gives 1.0 in each of the 12 elements, and
    // the 2x2x3 extents are kept.
    const Mm ones = im2double(white, Mm(7.0));
    EXPECT_EQ(test::extents(ones), (std::vector<int>{2, 2, 3}));
    EXPECT_EQ(test::values(ones), std::vector<double>(12, 1.0));

    const Mm x = test::row({0.25, -3});
    // Doubles are neither scaled nor clamped: 0.25 and -3 come back as given.
    EXPECT_TRUE(isequal(im2double(x), x));

    const int four[4] = {1, 1, 2, 2};
    // Extents 1x1x2x2 are four-dimensional, which fits neither uint8 shape the message names.
    EXPECT_ERROR(im2double(Mm(0, 0, 0, 4, four, qv_uint8)),
                 "uint8 images suppoort (1) NxMx3 of 0..255 or (2) NxM of 0..255");
    // Only the class decides here: a char matrix and a cell holding a number are refused with the
    // same message.
    EXPECT_ERROR(im2double(TM("abc")), "im* can get only uint8 or double matrices");
    EXPECT_ERROR(im2double(test::cell_row({Mm(1.0)})), "im* can get only uint8 or double matrices");
}

} // namespace

namespace {

namespace ivt = vizmo::test;

// Resets the headless engine before and after each test, so objects, the current figure and the
// current axes do not carry over between tests.
class ImageObjects : public ::testing::Test {
protected:
    void SetUp() override { ivt::reset(); }
    void TearDown() override { ivt::reset(); }
};

// image returns the handle of the axes that holds the picture, so the properties are read from its
// first handle.
std::vector<double> image_prop(const Mm& h, const char* name) { return ivt::prop(*h.addr(1), name).data; }

TEST_F(ImageObjects, ImageLimitsAndOrientation)
{
    // Given column-major, the first row of this 3x4 matrix is 1 4 7 10.
    const Mm cd = test::real(3, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    const Mm h = image(test::cell_row({cd}));
    EXPECT_EQ(ivt::type(*h.addr(1)), "axes") << "an image is its axes' CData";
    // With no coordinates column k sits at k: 4 columns give XLim [1 5], one past the last, and 3
    // rows give YLim [4 1], largest first, so row 1 is drawn at the top.
    EXPECT_EQ(image_prop(h, "XLim"), (std::vector<double>{1, 5}));
    EXPECT_EQ(image_prop(h, "YLim"), (std::vector<double>{4, 1}));
    EXPECT_EQ(image_prop(h, "IMLim"), (std::vector<double>{1, 5, 1, 4}));
    EXPECT_EQ(image_prop(h, "CData"), test::values(cd));
    EXPECT_EQ(ivt::prop(*h.addr(1), "NextPlot").text(), "replace");

    // Given coordinates set the limits: x [3 2 1] spans 1 to 3 and y [1 2] spans 2 down to 1,
    // though x holds three entries for four columns.
    const Mm m = image(test::cell_row({test::row({3, 2, 1}), test::row({1, 2}), cd}));
    EXPECT_EQ(image_prop(m, "XLim"), (std::vector<double>{1, 3}));
    EXPECT_EQ(image_prop(m, "YLim"), (std::vector<double>{2, 1}));
    EXPECT_EQ(image_prop(m, "CData"), test::values(fliplr(cd))) << "decreasing X mirrors left to right";
    const Mm u = image(test::cell_row({test::row({1, 2}), test::row({5, 4, 3}), cd}));
    EXPECT_EQ(image_prop(u, "CData"), test::values(flipud(cd))) << "decreasing Y mirrors top to bottom";

    ivt::reset();
    // After a reset, image with no arguments still makes an axes: its IMLim collapses to 1 on both
    // axes and it holds no CData.
    const Mm e = image();
    EXPECT_EQ(image_prop(e, "IMLim"), (std::vector<double>{1, 1, 1, 1}));
    EXPECT_TRUE(ivt::prop(*e.addr(1), "CData").empty());
    // Two scalars give no matrix to draw and are refused.
    EXPECT_ERROR(image(test::cell_row({Mm(1.0), Mm(2.0)})), "image should have at least one parameter");

    // Indexed uint8 data arrive as 1-based doubles.
    const Mm b = image(test::cell_row({test::bytes(1, 2, {0, 255})}));
    EXPECT_EQ(image_prop(b, "CData"), (std::vector<double>{1, 256}));
}

TEST_F(ImageObjects, ImageOnAGivenParent)
{
    // Two axes are made and the second is current, so the Parent pair must send the image to the
    // first rather than to gca.
    const double first = *axes().addr(1);
    axes();
    const Mm h = image(test::cell_row({test::real(1, 1, {7}), TM("Parent"), Mm(first)}));
    EXPECT_EQ(*h.addr(1), first);
    EXPECT_EQ(image_prop(h, "CData"), (std::vector<double>{7}));
    // Drawing into the given parent also makes it the current axes.
    EXPECT_EQ(*gca().addr(1), first);
}

TEST_F(ImageObjects, ScaledImageLimits)
{
    struct Case {
        const char* what;
        Mm args;
        std::vector<double> clim, xlim, ylim;
    };
    // The first case's finite elements are 3 and -2, so CLim is [-2 3] and -Inf does not pull it
    // down; two columns and two rows give XLim [0.5 2.5] and YLim [2.5 0.5], largest first.
    const double inf = INFINITY, nan = NAN;
    const std::vector<Case> cases = {
        // The limits reach half a cell past the centres, so edge cells show whole.
        {"finite elements only", test::cell_row({test::real(2, 2, {nan, 3, -inf, -2})}), {-2, 3}, {0.5, 2.5},
         {2.5, 0.5}},
        // No colour limits span nothing: none are written.
        {"nothing finite", test::cell_row({test::real(1, 2, {nan, inf})}), {}, {0.5, 2.5}, {1.5, 0.5}},
        {"given limits", test::cell_row({test::real(2, 3, {1, 2, 3, 4, 5, 6}), test::row({0, 10})}), {0, 10},
         {0.5, 3.5}, {2.5, 0.5}},
        // One row spanning 7..9 is one cell from 6.5 to 9.5.
        {"coordinates", test::cell_row({test::row({5, 6}), test::row({7, 9}), test::real(1, 2, {4, 8})}), {4, 8},
         {4.5, 6.5}, {9.5, 6.5}},
        {"coordinates and limits",
         test::cell_row({test::row({5, 6}), test::row({7, 9}), test::real(1, 2, {4, 8}), test::row({-1, 1})}),
         {-1, 1}, {4.5, 6.5}, {9.5, 6.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh engine, so limits from the previous imagesc cannot reach
        // the next.
        ivt::reset();
        const Mm h = imagesc(c.args);
        EXPECT_EQ(ivt::prop(*h.addr(1), "CDataMapping").text(), "scaled");
        // Where no limits are written, CLim reads back with no data, matching the empty expected
        // vector.
        EXPECT_EQ(image_prop(h, "CLim"), c.clim);
        EXPECT_EQ(image_prop(h, "XLim"), c.xlim);
        EXPECT_EQ(image_prop(h, "YLim"), c.ylim);
    }
    EXPECT_ERROR(imagesc(), "imagesc: at least one parameter is required");
    // Given limits that span nothing are refused.
    EXPECT_ERROR(imagesc(test::cell_row({test::real(1, 2, {1, 2}), test::row({5, 1})})),
                 "CLim: [5 1] are no colour limits: use [low high], two finite numbers with low below high");
    // Equal limits are refused as well as reversed ones: low must lie strictly below high.
    EXPECT_ERROR(imagesc(test::cell_row({test::real(1, 2, {1, 2}), test::row({3, 3})})),
                 "CLim: [3 3] are no colour limits: use [low high], two finite numbers with low below high");
}

TEST_F(ImageObjects, ScaledImagesPutInfinitiesAtTheEndsOfTheMap)
{
    if (!ivt::has_renderer())
        GTEST_SKIP() << "built without the renderer";
    // [Inf 2 3; 4 5 100] over [2 5]: +Inf takes the top colour as 5 and
    // 100 do; 2 the bottom one; -Inf (given for 3) the bottom one too.
    const double inf = INFINITY;
    // The figure handle is taken before imagesc so that the capture reads the figure the image
    // lands in.
    const double fig = *figure().addr(1);
    // Read column-major, the six values fill the rows Inf 2 -Inf and 4 5 100.
    imagesc(test::cell_row({test::real(2, 3, {inf, 4, 2, 5, -inf, 100}), test::row({2, 5})}));
    const test::Picture p = test::Picture::of(fig);
    // The cells are the picture's coloured pixels: neither grey nor white.
    const std::vector<test::Spot> coloured = p.where([](const test::Rgb& c) {
        // Grey and white pixels have equal channels; a difference above 0.05 between red and green
        // or green and blue marks a cell pixel.
        return std::fabs(c.r - c.g) > 0.05 || std::fabs(c.g - c.b) > 0.05;
    });
    ASSERT_FALSE(coloured.empty());
    // The box starts inverted, top at rows and left at cols, so the first coloured pixel sets
    // every edge.
    int top = p.rows, bottom = 0, left = p.cols, right = 0;
    for (const test::Spot& s : coloured) {
        top = std::min(top, s.i);
        bottom = std::max(bottom, s.i);
        left = std::min(left, s.j);
        right = std::max(right, s.j);
    }
    // Samples the centre of cell (i, j) of the 2x3 grid: rows at 1/4 and 3/4 of the box height,
    // columns at 1/6, 3/6 and 5/6 of its width; for a box 0 to 120 wide, j = 2 samples column 60.
    auto cell = [&](int i, int j) {
        return p.at(top + (2 * i - 1) * (bottom - top) / 4, left + (2 * j - 1) * (right - left) / 6);
    };
    // Cell (1,1) holds +Inf and cell (2,2) holds 5, the upper limit.
    EXPECT_TRUE(test::near(cell(1, 1), cell(2, 2))) << "+Inf as 5, the top";
    EXPECT_TRUE(test::near(cell(2, 3), cell(2, 2))) << "100 as 5";
    // Cell (1,3) holds -Inf and cell (1,2) holds 2, the lower limit.
    EXPECT_TRUE(test::near(cell(1, 3), cell(1, 2))) << "-Inf as 2, the bottom";
    // A tolerance of 0.1, wider than the default 2/255, makes the two ends differ by more than
    // rounding.
    EXPECT_FALSE(test::near(cell(1, 1), cell(1, 2), 0.1)) << "the top is not the bottom";
}

} // namespace
