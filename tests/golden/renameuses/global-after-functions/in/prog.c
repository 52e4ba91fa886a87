/* A local g comes before the global that f3 and main use. */
void f1() { int g; g = 1; }
void f2() { }
int g;
void f3() { g = g + 1; }
void main() { g = 2; }
