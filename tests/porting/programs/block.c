/* Assigns a local, then assigns the same variable again inside a nested block. */
void main()
{
    int a;
    a = 1;
    {
        a = 2;
    }
}
