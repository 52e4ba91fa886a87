/* Uses assignments as values, conditions, indexes, arguments and comma lists. */
int a;
int b;
int t[3];
int f(int v)
{
  return v;
}
void main()
{
  a = b = 0;
  if (a = 1) b = 2;
  t[a = 1] = 2;
  f(a = 2);
  a = 1, b = 2;
  for (a = 1, b = 2; a < 3; a++) b = 1;
  a = f(1);
  f(a, b);
  a = (int) b;
  a = (b + 1) * 2;
}
