/* The parameter list holds the word void and no name. */
void f(void) { }
