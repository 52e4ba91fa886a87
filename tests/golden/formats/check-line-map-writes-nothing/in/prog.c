/* A single assignment, on its own line, makes up main. */
void main()
{
  x = 1;
}
