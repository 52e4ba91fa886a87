/* A local i repeats the global's name; g declares it twice. */
int i;
void f() { int i; }
void g() { int i; int i; }
void main() { }
