int sum(int n)
{
    int s;
    int i;
    s = 0;
    for (i = 1; i <= n; i++) {
        s = s + i;
    return s;
}

void main()
{
    sum(3);
}
