/* Function headers with two parameters, a trailing comma or none at all. */
int add(int a, int b)
{
  return a + b;
}
void one(int a,)
{
}
void none()
{
}
long count()
{
  return 7;
}
void main()
{
  none();
}
