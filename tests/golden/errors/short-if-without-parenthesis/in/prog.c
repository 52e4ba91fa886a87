/* Inside an unbraced while body, if comes without an opening parenthesis. */
void main()
{
  while (a) if x = 1;
}
