/* Assigns 1 to a local declared at the top of main. */
void main()
{
    int i;
    i = 1;
    return 0;
}
