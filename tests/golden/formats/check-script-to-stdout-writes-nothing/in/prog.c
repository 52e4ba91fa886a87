/* A local in f repeats the global i, and an @ separates two numbers. */
int i;
void f()
{
  int i;
  i = 1 @ 2;
}
void main()
{
  f();
}
