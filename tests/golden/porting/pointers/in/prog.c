/* Sets a star before an operand beside stars that multiply. */
int x;
int t[3];
void main()
{
  x = *t;
  t[1] = x * 2;
  x = t[1] * t[2];
}
