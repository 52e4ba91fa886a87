/* Local c hides the global, with and without space before the operator. */
int c;
void main()
{
  int c;
  c++;
  c--;
  c ++;
  c	--;
  x++;
}
