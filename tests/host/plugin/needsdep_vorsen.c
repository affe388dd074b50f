/* A module that needs a library absent at run time (libvorsen_gone.so,
   built where no search reaches): the loader finds the module and cannot
   load it, and says which library is missing. */
#include <plu.h>

extern double vorsen_gone_value(void);

void pluFunction(int nlhs, Mm** plhs, int nrhs, Mm** prhs)
{
    (void)nrhs;
    (void)prhs;
    if (nlhs >= 1) {
        plhs[0] = kaCreateDoubleMatrix(1, 1, 0);
        kaGetPr(plhs[0])[0] = vorsen_gone_value();
    }
}
