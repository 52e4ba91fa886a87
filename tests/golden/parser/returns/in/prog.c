/* Bare returns in f, p and main, and one with a value. */
int f(int x)
{
  if (x) return;
  return x * 2;
}
void p()
{
  return;
}
void main()
{
  p();
  return;
}
