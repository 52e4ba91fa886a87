/* An empty for header is followed by else instead of a body. */
void main()
{
  for (;;) else
}
