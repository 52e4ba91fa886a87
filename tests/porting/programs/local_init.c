/* Adds 1 to 10 onto a local initialised at its declaration, reaching 55. */
void main()
{
    int sum = 0;
    int i;
    for (i = 1; i <= 10; i++)
        sum = sum + i;
}
