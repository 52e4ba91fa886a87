/* A semicolon follows the first parameter, before the closing parenthesis. */
void f(int a; ) { }
