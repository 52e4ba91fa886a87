/* The else-if condition is followed at once by another else. */
void main()
{
  if (a) x = 1;
  else if (b) else x = 2;
}
