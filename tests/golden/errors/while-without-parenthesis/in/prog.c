/* The word while is followed by x, not an opening parenthesis. */
void main()
{
  while x
}
