/* Puts increments in statement, value, index, condition and loop positions. */
int x;
int y;
int t[5];
void main()
{
  x++;
  y = x++;
  t[x++] = 1;
  t[1]++;
  y = ++x;
  for (x = 1; x < 3; x++) y = 1;
  for (x = 1; x < 3; ++x) y = 1;
  while (x--) y = 1;
  x--;
}
