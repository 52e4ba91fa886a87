/* Covers loop jumps, goto, switch, sizeof and a variable declared in a for. */
int i;
int t[5];
void main()
{
  while (i < 5) {
    if (i == 3) break;
    if (i == 2) continue;
    i++;
  }
  goto done;
done:
  switch (i) {
  }
  i = sizeof(i);
  for (int k = 1; k < 3; k++) t[k] = 1;
  for (i = 1; i < 3; i++) t[i] = 1;
}
