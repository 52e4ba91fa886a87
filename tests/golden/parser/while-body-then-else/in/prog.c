/* An if-else is first the body of a while, then stands alone. */
void main()
{
  while (b) if (a) x = 1; else y = 2;
  if (a) x = 1; else y = 2; z = 3;

}
