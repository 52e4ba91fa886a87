/* Inside an unbraced while body, an if condition is followed by else. */
void main()
{
  while (a) if (b) else
}
