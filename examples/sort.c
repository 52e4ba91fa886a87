/* sort.c: sorts a table of readings with a bubble sort, then adds up the
   rows of a 4 by 4 grid kept in one array.  The target's arrays run from 1
   to their size, so the loops count from 1. */
int readings[8];
int grid[16];
int rowsum[4];

void main()
{
  int i;
  int j;
  int swap;
  int row;
  int col;

  for (i = 1; i <= 8; i++)
    readings[i] = 9 - i;
  for (i = 1; i < 8; i++) {
    for (j = 1; j <= 8 - i; j++) {
      if (readings[j] > readings[j + 1]) {
        swap = readings[j];
        readings[j] = readings[j + 1];
        readings[j + 1] = swap;
      }
    }
  }

  for (i = 1; i <= 16; i++)
    grid[i] = i * 10;
  for (row = 1; row <= 4; row++) {
    rowsum[row] = 0;
    for (col = 1; col <= 4; col++)
      rowsum[row] = rowsum[row] + grid[(row - 1) * 4 + col];
  }
}
