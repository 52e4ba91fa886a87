/* Declares max with unnamed parameters, then defines it; equal values return b. */
int max(int, int);

int max(int a, int b)
{
    if (a > b) return a;
    return b;
}

void main()
{
}
