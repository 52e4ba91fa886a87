/* Mixes while, for and do loops, with and without braces, nested in places and with one header
   spread over three lines. */
int i;
int j;
int n;
void main()
{
  while (i < 3) i++;
  while (i < 6) {
    i++;
  }
  for (i = 0; i < 3; i++) n++;
  for (i = 0;
       i < 3;
       i++)
  {
    for (j = 0; j < i; j++) {
      n = n + j;
    }
    while (j > 0) j--;
  }
  for (;;) { n = 0; }
  do n++; while (n < 3);
  do {
    n--;
  } while (n > 0);
  do
  {
    do { n++; } while (n < 2);
  }
  while (n < 4);
}
