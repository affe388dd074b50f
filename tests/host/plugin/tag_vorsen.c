/* One test module built under several names, each with its own TAG: a
   number input x gives x + TAG; the text "exit" registers the at-exit
   function, which tells the host (through pluCallVORLAN, name
   "plugin_at_exit") the TAG of the module it belongs to. The thread tests
   call these from many threads at once. */
#include <plu.h>

#include <string.h>

static void goodbye(void)
{
    Mm* tag = kaCreateDoubleMatrix(1, 1, 0);
    Mm* out[1] = {0};
    kaGetPr(tag)[0] = TAG;
    pluCallVORLAN(0, out, 1, &tag, "plugin_at_exit");
    kaDestroyArray(tag);
}

void pluFunction(int nlhs, Mm** plhs, int nrhs, Mm** prhs)
{
    char word[8] = "";
    if (nrhs < 1 || nlhs < 1)
        return;
    if (kaIsChar(prhs[0])) {
        kaGetString(prhs[0], word, sizeof word);
        if (strcmp(word, "exit") == 0)
            pluAtExit(goodbye);
        plhs[0] = kaCreateDoubleMatrix(1, 1, 0);
        kaGetPr(plhs[0])[0] = TAG;
        return;
    }
    plhs[0] = kaCreateDoubleMatrix(1, 1, 0);
    kaGetPr(plhs[0])[0] = kaGetScalar(prhs[0]) + TAG;
}
