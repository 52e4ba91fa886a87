/* Assigns an integer 0 to a global double, which converts it. */
double average;

void main()
{
    average = 0;
}
