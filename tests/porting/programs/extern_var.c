/* Declares an extern int, which reserves no storage, and main leaves it alone. */
extern int shared;

void main()
{
}
