/* A function g is defined inside the body of main. */
void main()
{
  void g()
  {
  }
  x = 1;
}
