/* Declares a global of a type spelled with two words and assigns 1. */
long long big;

void main()
{
    big = 1;
}
