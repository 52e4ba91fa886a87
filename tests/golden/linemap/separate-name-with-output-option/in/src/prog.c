/* Sets the global a to 1 from main. */
int a;
void main()
{
  a = 1;
}
