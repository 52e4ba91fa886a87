/* The parameter of main has the same name as the global. */
int a;
void main(int a) { }
