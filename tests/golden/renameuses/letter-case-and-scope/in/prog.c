/* Local X differs from global x only in case; y repeats a parameter. */
int x;
void f(int y)
{
  int X, y;
  X = x;
  x = X + y;
}
void main() { }
