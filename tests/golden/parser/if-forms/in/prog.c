/* Gives if a braced body, a plain one and an empty one. */
void main()
{
  if (a == 1) { x = 1; }
  if (b) y = 2;
  if (c) ;

}
