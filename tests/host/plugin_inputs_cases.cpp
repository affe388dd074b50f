// Ways a compiled program hands call_plu_prhs an input, one per CASE, for
// plugin_inputs_compile.cmake: the slot keeps the input's address until
// call_plu reads it, so a named value compiles and every temporary (which
// would be gone by then) is refused at compile time. Cases below 100 must
// compile; 100 and up must fail on the deleted overload.
#include <plu.h>
#include <velkor.h>

#include <utility>

Mm make_value();
const Mm make_const_value();

void hand_inputs()
{
    Mm* prhs[4] = {};
    Mm x(1.0);
    const Mm cx(2.0);
    Mm& rx = x;
#if CASE == 1
    call_plu_prhs(prhs[0], x);
#elif CASE == 2
    call_plu_prhs(prhs[0], cx);
#elif CASE == 3
    call_plu_prhs(prhs[0], rx);
#elif CASE == 101
    call_plu_prhs(prhs[0], Mm(-1.0));
#elif CASE == 102
    call_plu_prhs(prhs[0], x + cx);
#elif CASE == 103
    call_plu_prhs(prhs[0], make_value());
#elif CASE == 104
    call_plu_prhs(prhs[0], make_const_value());
#elif CASE == 105
    call_plu_prhs(prhs[0], std::move(x));
#elif CASE == 106
    call_plu_prhs(prhs[0], -1.0);  // a Mm made on the way
#elif CASE == 107
    call_plu_prhs(prhs[0], TM("text"));
#else
#error "unknown case"
#endif
    (void)prhs;
}
