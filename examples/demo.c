/* Fills a table, then moves total through loops and branches. */
int total;
long table[4];

int add(int a, int b)
{
    return a + b;
}

void show(byte k)
{
    if (k == 1) { total = 10; }
    else if (k == 2) { total = 20; }
    else { total = 30; }
}

void main()
{
    int n;
    for (n = 1; n <= 4; n++) {
        table[n] = add(n, 1);
    }
    while (total < 5) { total++; }
    do { total = total - 1; } while (total > 0);
    /* The for loop leaves n at 5, so total becomes 30. */
    show(n);
    return;
}
