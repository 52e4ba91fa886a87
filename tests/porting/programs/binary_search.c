/*
 * Halves the inclusive range low to high until key is found, returning its index, or -1 once the
 * range is empty.
 */
#include <stdio.h>

int numbers[10];

int binary_search(int low, int high, int key)
{
    while (low <= high) {
        int mid = (low + high) / 2;
        if (numbers[mid] == key) return mid;
        if (numbers[mid] < key) low = mid + 1;
        else high = mid - 1;
    }
    return -1;
}

void main()
{
    binary_search(0, 9, 5);
}
