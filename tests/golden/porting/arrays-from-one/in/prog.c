/* Indexes t from zero, then from one up to its size. */
int t[4];
int i;
void main()
{
  t[0] = 1;
  t[1] = 0;
  for (i = 0; i < 4; i++) {
    t[i] = i;
  }
  for (i = 1; i <= 4; i++) {
    t[i] = 0;
  }
  for (i = 0; i < 4; i++) print(i);
}
