/* Local i and n hide both globals throughout the for loops. */
int i, n;
void main()
{
  int i, n;
  for (i = 0; i < n; i++) n = n - i;
  for (i = n; i >= 0; i--) { }
  for (;;) i++;
}
