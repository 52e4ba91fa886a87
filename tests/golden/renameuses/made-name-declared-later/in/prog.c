/* Each function but main declares its own n; h adds n_2. */
void f() { int n; n = 1; }
void g() { int n; n = 2; }
void h() { int n_2, n; n_2 = n; }
void main() { }
