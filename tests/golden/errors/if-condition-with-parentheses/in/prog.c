/* Part of the if condition has parentheses of its own. */
void main()
{
  if ((a == b) && c) { }
}
