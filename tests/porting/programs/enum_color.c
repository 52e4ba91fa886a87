/* Declares an enum whose values count up from 0, making BLUE 2. */
enum color { RED, GREEN, BLUE };

void main()
{
}
