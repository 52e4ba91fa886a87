/* Exchanges two ints through pointers, so x ends as 2 and y as 1. */
void swap(int *a, int *b)
{
    int t = *a;
    *a = *b;
    *b = t;
}

void main()
{
    int x;
    int y;
    x = 1;
    y = 2;
    swap(&x, &y);
}
