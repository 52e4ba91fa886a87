/* The if condition is followed directly by else, with no statement between. */
void main()
{
  if (a) else x = 1;
}
