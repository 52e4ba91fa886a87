/* Declares a global array whose five initialisers fill its five elements. */
int primes[5] = {2, 3, 5, 7, 11};

void main()
{
}
