/* Puts two statements on one line and splits others over two. */
int x;
int t[3];
void p() { }
void q(int a,
       int b)
{
  x = a +
      b;
}
void main()
{
  x = 1; x++;
  t[1] = x;
  x--;
  p();
  q(x,
    2);
  ;
}
