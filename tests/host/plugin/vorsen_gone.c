/* The library needsdep_vorsen.so needs, kept out of every search path. */
double vorsen_gone_value(void) { return 1; }
