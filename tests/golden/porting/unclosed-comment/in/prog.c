void main()
{
  a = 1 /* open;
  b = 2 / 3;
}
