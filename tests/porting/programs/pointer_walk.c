/* Points a local pointer at the first element of a global array. */
int values[4];

void main()
{
    int *p;
    p = values;
}
