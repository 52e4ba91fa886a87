/* The parameter count hides the global inside add, not in main. */
int count;
void add(int count)
{
  count = count + 1;
}
void main()
{
  count = 1;
}
