/* Locals a and b fill the conditions, a hiding the global. */
int a;
void main()
{
  int a, b;
  if (a == 1) b = a;
  else if (a < 3 && b != a) { b = a; }
  else a = b;
  while (a > 0) a = a - 1;
  do { a = a + b; } while (a < 10);
  if (a) if (b) a = 2;
}
