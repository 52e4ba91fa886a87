/* Stores 5 in the middle element of a 3 by 3 array. */
int grid[3][3];

void main()
{
    grid[1][1] = 5;
}
