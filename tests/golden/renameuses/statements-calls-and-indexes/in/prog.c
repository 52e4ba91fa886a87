/* In main a local k indexes the global t, which f hides. */
int t[5];
void f()
{
  int k, t[3];
  k = 1;
}
void main()
{
  int k;
  k = t[k] * 2 + k;
  t[k] = f(k, t[k + 1]);
  show(k);
  f();
}
