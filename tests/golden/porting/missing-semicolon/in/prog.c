/* Statements end at a semicolon, at a line break, or run on. */
int a;
int b;
void main()
{
  a = 1
  b = 2;
  a = a +
    b;
  if (a > 1)
    b = 3;
  a = 1; b = 2;
  print("x")
  return;
}
