/* Inside an unbraced while body, a for header is followed by else. */
void main()
{
  while (a) for (;;) else
}
