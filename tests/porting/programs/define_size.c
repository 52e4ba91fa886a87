/* Sizes a global array through a macro, which gives buffer 8 elements. */
#define SIZE 8

int buffer[SIZE];

void main()
{
}
