/*
 * Mixes an include, macros, printf, its own abs and member access.
 */
#include <stdio.h>
#define N 10
#define SQUARE(x) ((x) * (x))
int t[4];
int abs(int v)
{
  return v;
}
void main()
{
  int n;
  n = N;
  n = SQUARE(2);
  printf("%d", n);
  n = abs(n);
  n = p.x;
  n = q->y;
}
