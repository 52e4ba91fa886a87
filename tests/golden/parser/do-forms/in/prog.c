/* Gives do loops a plain, a nested and a braced body. */
void main()
{
  do x++; while (x < 3);
  do do x++; while (a); while (b);
  do { y = y - 1; } while (y > 0);

}
