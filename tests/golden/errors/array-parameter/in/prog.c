/* The parameter a is written with empty brackets, as an array. */
void f(int a[]) { }
