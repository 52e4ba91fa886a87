/* Compound assignments to a variable and an element, beside spelled-out forms. */
int x;
int t[3];
void main()
{
  x += 2;
  x -= 1;
  x *= x + 1;
  t[1] /= 2;
  x = x + 2;
  x = -1;
  if (x <= 2) x = 1;
  if (x != 2) x = 1;
}
