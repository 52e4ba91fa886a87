int x;
void main()
{
  x = 1 $;
  y = @;
  int z;
