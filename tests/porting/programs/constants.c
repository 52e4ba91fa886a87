/* Pairs a const global with a loop storing squares, so table[3] becomes 9. */
const int SIZE = 10;
int table[10];

void main()
{
    int i;
    for (i = 1; i <= 10; i++) {
        table[i] = i * i;
    }
}
