/* Declares f with a parameter list but no body, then defines main. */
int f(int a);
void main() { }
