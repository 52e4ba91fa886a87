/* Counts characters up to the terminating zero, which gives 5 for "hello". */
int length(char *s)
{
    int n;
    n = 0;
    while (s[n] != 0)
        n++;
    return n;
}

void main()
{
    length("hello");
}
