/* The global a is declared together with a starting value. */
int a = 1;
