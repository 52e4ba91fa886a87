/* The while condition is followed by else instead of a body. */
void main()
{
  while (a) else
}
