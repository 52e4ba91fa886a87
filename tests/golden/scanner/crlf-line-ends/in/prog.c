int a;
void main()
{
  a = 1;
  if (a) { a++; }
}
