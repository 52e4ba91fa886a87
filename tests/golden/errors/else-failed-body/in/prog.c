/* The else branch opens a second brace directly inside its first. */
void main()
{
  if (a) x = 1;
  else { { } }
}
