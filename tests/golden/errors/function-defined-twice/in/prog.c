/* Defines f twice; F between them differs only in case. */
void f() { }
void F() { }
void f() { }
