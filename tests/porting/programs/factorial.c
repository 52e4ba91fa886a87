/*
 * Prints 120 for 5, using a recursion that stops at n <= 1.
 */
#include <stdio.h>

long factorial(int n)
{
    if (n <= 1)
        return 1;
    return n * factorial(n - 1);
}

int main(int argc, char **argv)
{
    printf("%ld\n", factorial(5));
    return 0;
}
