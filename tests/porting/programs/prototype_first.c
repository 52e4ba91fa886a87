/* Declares square first so that main can call it above its definition. */
int square(int x);

void main()
{
    square(4);
}

int square(int x)
{
    return x * x;
}
