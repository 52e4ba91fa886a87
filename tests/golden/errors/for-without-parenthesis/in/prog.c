/* The word for is followed by x, not an opening parenthesis. */
void main()
{
  for x
}
