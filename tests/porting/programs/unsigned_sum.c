/* Declares a global unsigned int and sets it to 0 in main. */
unsigned int total;

void main()
{
    total = 0;
}
