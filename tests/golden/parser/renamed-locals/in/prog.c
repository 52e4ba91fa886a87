/* Three functions declare a local i, but only c uses it. */
void a()
{
  int i;
}
void b()
{
  int i;
}
void c()
{
  int i;
  i = 1;
}
void main()
{
  a();
}
