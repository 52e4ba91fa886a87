/* Repeats the remainder step until b is 0: 12, 18 goes through 18, 12 and 12, 6 to 6, 0, giving 6. */
int gcd(int a, int b);

int gcd(int a, int b)
{
    while (b != 0) {
        int t = b;
        b = a % b;
        a = t;
    }
    return a;
}

void main()
{
    gcd(12, 18);
}
