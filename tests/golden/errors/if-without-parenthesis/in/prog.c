/* The word if is followed by x, not an opening parenthesis. */
void main()
{
  if x
}
