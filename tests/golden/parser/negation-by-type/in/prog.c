/* Applies ! to a bool, an int and an undeclared name. */
bool done;
int n;
void main()
{
  while (!done) x = 1;
  if (!n) y = !other;
}
