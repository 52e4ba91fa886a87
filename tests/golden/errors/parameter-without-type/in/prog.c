/* The second parameter, b, has no type of its own. */
void f(int a, b) { }
