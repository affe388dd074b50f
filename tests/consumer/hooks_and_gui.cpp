// A program of a user of the installed library that sets the two hooks a
// program sets and scripts its GUI through vizmo_test.h: a solver calls a
// function named by a string through feval_func, and a pressed button runs
// its callback through callback_func. The hooks are the README's lines.
#include <velkor.h>
#include <vizmo_test.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

Mm my_feval(Mm name, Mm args, i_o_t, Mm& out1, Mm&, Mm&, Mm&, Mm&, Mm&)
{
    char f[64];
    Mstr(name, f, sizeof f);          // args: a cell of the inputs
    if (std::strcmp(f, "decay") != 0)
        error("Undefined function '%s'.", f);
    out1 = -Mm(args.br(Mm(2.0)));     // decay(t, y, []) is y' = -y
    return out1;
}

int presses = 0;

Mm my_callback(Mm text)
{
    char f[64];
    Mstr(text, f, sizeof f);          // the control's "Callback" text
    if (std::strcmp(f, "on_press") == 0)
        ++presses;
    return x_M;
}

} // namespace

int main()
{
    initM2(4510, sizeof(Mm));
    qv_set_default_error_flags(0x10, 1);
    qv_set_default_error_flags(0x3, 0);
    int status = 1;
    try {
        // Without the hook the solver names it, then gives the defined text.
        Mm t, y;
        try {
            ode45(TM("decay"), (BR(0.0), 1.0), Mm(1.0), i_o, t, y);
        } catch (const char* message) {
            std::printf("unset: %s\n", message);
        }

        feval_func = my_feval;
        ode45(TM("decay"), (BR(0.0), 1.0), Mm(1.0), i_o, t, y);
        const double end = y.addr()[y.size() - 1];
        std::printf("decay %.4f\n", end);

        callback_func = my_callback;
        Mm fig = figure();
        Mm button = uicontrol(Mm((CL(TM("Style")), TM("pushbutton"), TM("Callback"), TM("on_press"))));
        vizmo::test::push_callback(button.r());  // the user presses the button
        uiwait(fig);                             // runs it; the script is then used up
        std::printf("presses %d\n", presses);
        status = std::fabs(end - std::exp(-1.0)) < 1e-3 && presses == 1 ? 0 : 1;
    } catch (const char* message) {
        std::printf("error: %s\n", message);
    }
    exitM();
    return status;
}
