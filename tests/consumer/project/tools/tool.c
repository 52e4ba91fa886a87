/* main counts n down from add's result, 5, to 0. */
int add(int a, int b)
{
  return a + b;
}

void main()
{
  int n;
  n = add(2, 3);
  while (n > 0) n--;
}
