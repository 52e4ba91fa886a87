/* Doubles a const int parameter by adding it to itself. */
int twice(const int x)
{
    return x + x;
}

void main()
{
}
