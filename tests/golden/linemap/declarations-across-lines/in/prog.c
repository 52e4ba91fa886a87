/* Breaks declarations, a return, conditions and assignments across several lines. */
int a
,
b;
int c
[
3
]
;
int d
;
int f(int x
)
{
  return
    x;
}
void main()
{
  d
  ++;
  d =
    1;
  if
  (d)
    d = 2;
  while (d
  < 3) d = f(d);
}
