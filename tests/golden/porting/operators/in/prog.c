/* Takes x through shift, remainder, bitwise, conditional and logical operators. */
int x;
void main()
{
  x = x << 1;
  x = x >> 2;
  x = x % 3;
  x = x & 1;
  x = x | 4;
  x = x ^ 4;
  x = ~x;
  x = x > 0 ? x : 0;
  x = !(x);
  if (x < 1 && x <= 2 || x > 3) x = 1;
  if (!x) x = 1;
}
