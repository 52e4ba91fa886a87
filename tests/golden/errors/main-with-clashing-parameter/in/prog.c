/* The parameter of main has the same name as a global. */
int argc;
void f() { }
void main(int argc) { }
