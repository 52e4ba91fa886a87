/* Stores squares in a for loop, then counts back down. */
int grid[9];

void main()
{
  int i;
  for (i = 1; i < 10; i++) {
    grid[i] = i * i;
  }
  /* i enters as 10 and leaves as 1. */
  do { i = i - 1; } while (i > 1);
}
