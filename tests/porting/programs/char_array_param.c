/* Defines a function with an unsized char array parameter that returns 0 without reading it. */
int count_spaces(char text[])
{
    return 0;
}

void main()
{
}
