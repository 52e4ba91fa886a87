/* Defines a struct with two int members and declares no variable of it. */
struct point {
    int x;
    int y;
};

void main()
{
}
