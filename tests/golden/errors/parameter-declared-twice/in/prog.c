/* Both parameters are named x, though their types differ. */
void f(int x, char x) { }
