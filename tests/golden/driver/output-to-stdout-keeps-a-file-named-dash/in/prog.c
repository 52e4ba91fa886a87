/* Stores 1 in the global x, the only statement in main. */
int x;
void main()
{
  x = 1;
}
