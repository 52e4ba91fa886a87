/*
 * Scans from the front for the first match or -1; key 4 is at index 2, which is printed.
 */
#include <stdio.h>

int search(int *values, int count, int key)
{
    int i;
    for (i = 0; i < count; i++)
        if (values[i] == key)
            return i;
    return -1;
}

int main()
{
    int v[4];
    v[0] = 3; v[1] = 9; v[2] = 4; v[3] = 7;
    printf("%d\n", search(v, 4, 4));
    return 0;
}
