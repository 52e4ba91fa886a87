/* Uses a typedef name for int as return and parameter type. */
typedef int number;

number twice(number n)
{
    return 2 * n;
}

void main()
{
}
