// A program that calls one plug-in function, as a compiled program does,
// for the tests of where modules are found (tests/host/plugins_test.cpp).
// It is built with the run path $ORIGIN, the folder it lies in. Prints
// "<name>(3) = <answer>" or "<name>: <error>".
#include <velkor.h>

#include <plu.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: plugin_probe <function>\n");
        return 2;
    }
    initM2(4510, sizeof(Mm));
    qv_set_default_error_flags(0x10, 1);
    try {
        Mm x(3.0), y;
        Mm* in[1];
        Mm* out[64];
        call_plu_prhs(in[0], x);
        call_plu(argv[1], 1, out, 1, in);
        call_plu_plhs(y, out[0]);
        std::printf("%s(3) = %g\n", argv[1], y.r());
    } catch (const char* text) {
        std::printf("%s: %s\n", argv[1], text);
    }
    exitM();
    return 0;
}
