/* A declaration is the unbraced body of an if. */
void main()
{
  if (a) int x;
}
