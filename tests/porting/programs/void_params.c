/* Calls a function whose parameter list is an explicit void. */
void greet(void)
{
    print("hello");
}

void main()
{
    greet();
}
