// Refused allocations in indexing: reads, growth, deletion, brace and member
// assignments survive every refusal, and a refused assignment changes nothing.
#include "alloc_sweep.hpp"
#include "test_support.hpp"

namespace {

using test::counting;
using test::keeps_target;

// Each case gives a name, the value x starts from, and work on x; the operands are built once and
// copied into every lambda, so each run of a case starts from the same operands.
TEST(AllocationFailure, Indexing)
{
    const Mm two(2.0), three(3.0), seven(7.0), ten(10.0);
    const Mm range = colon(2.0, 4.0);
    const Mm long_range = colon(2.0, 150.0);  // made without its elements
    Mm a_struct;
    // a_struct holds the single field a, so member("b") adds a second field and x(three) grows it
    // from one record to three.
    a_struct.member("a") = Mm(1.0);
    // cells mixes a number, text and an array from counting, so brace reads and nested writes meet
    // elements of three kinds.
    const Mm cells = test::cell_row({Mm(1.0), test::text("ab"), counting({2, 2})});
    const Mm seven_two_i = test::complex(1, 1, {7}, {2});
    // record holds a row in v and the cells row in w, so the later cases reach inside a field and
    // inside a cell held in a field.
    Mm record;
    record.member("v") = test::row({1, 2, 3});
    record.member("w") = cells;
    const Mm tables = test::cell_row({Mm(1.0), counting({3, 2})});
    const Mm column = counting({3, 1});
    test::sweep_allocations({
        {"scalar read", counting({3, 3}), [=](Mm& x) { x = Mm(x(two, three)); }},
        {"scalar read into x", Mm(0.0), [=](Mm& x) {
             // v is built inside the work, so its own allocations fall inside the measured run;
             // the second read replaces one scalar in x with another.
             const Mm v = counting({1, 4});
             x = v(three);
             x = v(two);
         }},
        {"mask read", counting({2, 3}), [=](Mm& x) { x = Mm(x(x > three)); }},
        {"row read", counting({3, 4}), [=](Mm& x) { x = Mm(x(two, c_p)); }},
        {"appending past the room", Mm(), [=](Mm& x) {
             x.deepcopy(x, qv_none);
             // Starting empty, x grows to 1 x 20 one element at a time, each at index size + 1, so
             // some appends need more room than the block holds.
             for (int k = 1; k <= 20; ++k)
                 x(Mm(x.size() + 1.0)) = Mm(double(k));
         }},
        {"range read", counting({1, 6}), [=](Mm& x) { x = Mm(x(range)); }},
        {"colon read", counting({3, 3}), [=](Mm& x) { x = Mm(x(c_p, two)); }},
        {"long range made and read", Mm(), [=](Mm& x) { x = colon(1.0, 500.0) + seven; }},
        {"long range read", counting({1, 200}), [=](Mm& x) { x = Mm(x(long_range)); }},
        {"long range write", counting({1, 200}), [=](Mm& x) { x(long_range) = seven; }, keeps_target},
        {"long range growth", counting({1, 100}), [=](Mm& x) { x(long_range) = seven; }, keeps_target},
        {"element write", counting({1, 4}), [=](Mm& x) { x(two) = seven; }, keeps_target},
        {"growth by one", counting({1, 4}), [=](Mm& x) { x(Mm(5.0)) = seven; }, keeps_target},
        {"growth of both extents", counting({2, 2}), [=](Mm& x) { x(three, ten) = seven; }, keeps_target},
        {"growth of a shared value", counting({1, 3}),
         [=](Mm& x) {
             // other shares the value x holds, so growing x from three elements to ten must leave
             // other at three.
             Mm other = x;
             x(ten) = seven;
         },
         keeps_target},
        {"deletion", counting({1, 6}), [=](Mm& x) { x(range) = x_M; }, keeps_target},
        {"column deletion", counting({3, 3}), [=](Mm& x) { x(c_p, two) = x_M; }, keeps_target},
        {"text growth", test::text("abc"), [=](Mm& x) { x(Mm(6.0)) = test::text("z"); }, keeps_target},
        {"byte write", test::bytes(1, 3, {1, 2, 3}), [=](Mm& x) { x(ten) = seven; }, keeps_target},
        {"brace read", cells, [=](Mm& x) { x = Mm(x.br(two)); }},
        {"new cell read", Mm(), [=](Mm& x) {
             // A 10 x 10 cell is made, and its seventh element is read before anything was written
             // there.
             x = cell(ten, ten);
             x = Mm(x.br(seven));
         }},
        {"brace write", cells, [=](Mm& x) { x.br(three) = range; }, keeps_target},
        {"brace growth", cells, [=](Mm& x) { x.br(ten) = range; }, keeps_target},
        {"cell deletion", cells, [=](Mm& x) { x(two) = x_M; }, keeps_target},
        {"nested write", cells, [=](Mm& x) { x.br(three)(two, two) = seven; }, keeps_target},
        {"member write", Mm(), [=](Mm& x) { x.member("a") = range; }},
        {"member into a struct", a_struct, [=](Mm& x) { x.member("b") = range; }, keeps_target},
        {"member growth", Mm(), [=](Mm& x) {
             x.member("a") = seven;
             // One statement both grows the struct from one record to three and gives it the new
             // field b.
             x(three).member("b") = range;
         }},
        {"struct element growth", a_struct, [=](Mm& x) { x(three) = a_struct; }, keeps_target},
        {"struct element through vwcopy1", a_struct, [=](Mm& x) { x.vwcopy1(a_struct, three); }, keeps_target},
        {"struct element through vwcopy2", a_struct, [=](Mm& x) { x.vwcopy2(a_struct, two, two); }, keeps_target},
        {"member of a shared record", a_struct,
         [=](Mm& x) {
             // The field write goes to a record still shared with other, which must keep a as it
             // was.
             Mm other = x;
             x.member("a") = range;
         },
         keeps_target},
        // The record past the end is read silently, as a chain reads a
        // level that does not exist yet: a refusal there is healed by the
        // write, like "member growth" above.
        {"member of a record past the end", a_struct, [=](Mm& x) { x(three).member("a") = seven; }},
        // Writes inside a field or a cell element go where the element is,
        // once every container on the way is the target's own.
        {"append inside a field", record, [=](Mm& x) { x.member("v")(Mm(4.0)) = seven; }, keeps_target},
        {"append inside a field of a shared record", record,
         [=](Mm& x) {
             Mm other = x;
             x.member("v")(Mm(4.0)) = seven;
         },
         keeps_target},
        {"append inside a field read out", record,
         [=](Mm& x) {
             // v holds the field read out before the append, so the fourth element must reach the
             // field and not v.
             const Mm v(x.member("v"));
             x.member("v")(Mm(4.0)) = seven;
         },
         keeps_target},
        {"column append inside a cell element", tables, [=](Mm& x) { x.br(two)(c_p, three) = column; },
         keeps_target},
        {"deletion inside a cell in a field", record, [=](Mm& x) { x.member("w").br(three)(two) = x_M; },
         keeps_target},
        {"appends inside a nested field", Mm(), [=](Mm& x) {
             // From an empty x, the first pass makes both struct levels; each later pass puts
             // element k at the end of x.a.b.
             for (int k = 1; k <= 20; ++k)
                 x.member("a").member("b")(Mm(double(k))) = Mm(double(k));
         }},
        {"fractional append", counting({1, 3}), [=](Mm& x) {
             x.deepcopy(x, qv_none);
             // Index 3.5 is not whole and lies past the last of the three elements.
             x(Mm(3.5)) = seven;
         }},
        {"complex into bytes", test::bytes(1, 3, {1, 2, 3}), [=](Mm& x) { x(two) = seven_two_i; }, keeps_target},
    });
}

// Comparisons and max/min of a complex operand work on a copy of their own;
// a bracket list of text and bytes converts the text.
TEST(AllocationFailure, ComplexOperandsAndConversions)
{
    // z is stored complex although each imaginary part is zero; u gets bytes from complex values,
    // some with a nonzero imaginary part.
    const Mm z = test::complex(1, 3, {3, 1, 2}, {0, 0, 0});
    const Mm u = muint8(test::complex(1, 3, {1, 7, 3}, {0, 2, 0}));
    test::sweep_allocations({
        {"complex compared", Mm(), [=](Mm& x) { x = z == Mm(1.0); }},
        {"complex bytes compared", Mm(), [=](Mm& x) { x = u < Mm(5.0); }},
        {"max of complex", Mm(), [=](Mm& x) { x = max(z); }},
        {"min of complex bytes", Mm(), [=](Mm& x) {
             Mm k;
             // min writes its results into x and k instead of returning them.
             min(u, i_o, x, k);
         }},
        {"text and bytes", Mm(), [=](Mm& x) { x = (BR(test::text("ab")), muint8(Mm(101.0))); }},
        {"text to bytes", Mm(), [=](Mm& x) { x = muint8(test::text("ab")); }},
    });
}

} // namespace
