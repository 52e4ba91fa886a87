void main()
{
  a = 1 /* open;
}
