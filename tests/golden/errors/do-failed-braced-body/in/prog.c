/* The braced do body begins with another opening brace. */
void main()
{
  do { { } } while (a);
}
