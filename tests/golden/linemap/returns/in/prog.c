/* Returns with and without a value, some under an if. */
int f(int a)
{
  if (a > 0) return a;
  return -a;
}
void p(int a)
{
  if (a > 0) return;
  a = 0;
  return;
}
void main()
{
  int r;
  r = f(2);
  if (r > 1) return;
  p(r);
  return;
}
