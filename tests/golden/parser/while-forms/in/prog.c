/* Gives while a braced body, an empty one and an if. */
void main()
{
  while (a < 10) { a++; }
  while (a) ;
  while (a) if (b) x = 1;

}
