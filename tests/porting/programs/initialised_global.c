/* Copies a global that starts at 100 into a local. */
int limit = 100;

void main()
{
    int i;
    i = limit;
}
