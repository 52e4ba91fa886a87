void main()
{
  while (a) }
}
