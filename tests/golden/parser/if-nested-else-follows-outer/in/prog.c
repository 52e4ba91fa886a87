/* One else follows two nested ifs, with no braces between them. */
void main()
{
  if (a) if (b) x = 1; else y = 2;

}
