int x;
void main()
{
  x
  ++;
  print("a
b");
  x = 1;
}
