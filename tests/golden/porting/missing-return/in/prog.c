/* The functions differ in whether every path through them reaches a return. */
int f(int a)
{
  if (a > 0) { return 1; }
}
int g(int b)
{
  if (b > 0) { return 1; } else { return 2; }
}
int h(int c)
{
  while (1) { c = c + 1; }
}
int k(int d)
{
  d = 2;
}
int m(int e)
{
  return e;
}
void p()
{
}
void main()
{
}
