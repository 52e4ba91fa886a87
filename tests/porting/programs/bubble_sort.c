/*
 * Sorts five ints in place by swapping neighbours; pass i leaves the last i + 1 elements final, so
 * the inner loop shortens.
 */
#include <stdio.h>

void bubble_sort(int arr[], int n)
{
    int i, j, tmp;
    for (i = 0; i < n - 1; i++)
        for (j = 0; j < n - i - 1; j++)
            if (arr[j] > arr[j + 1]) {
                tmp = arr[j];
                arr[j] = arr[j + 1];
                arr[j + 1] = tmp;
            }
}

int main(void)
{
    int data[5] = {5, 1, 4, 2, 8};
    bubble_sort(data, 5);
    return 0;
}
