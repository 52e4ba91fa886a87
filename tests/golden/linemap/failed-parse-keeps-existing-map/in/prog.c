/* An assignment without a value is followed by a bare if. */
void main()
{
  x = ;
  if
}
