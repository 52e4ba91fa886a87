/* Both f and g redeclare the global i inside their bodies. */
int i;
void f()
{
  int i;
}
void g()
{
  int i;
  i = 1 @ 2;
}
void main()
{
  f();
}
