/* Covers assignment, increment, decrement, calls and the empty statement. */
void main()
{
  x = y * 2;
  i++;
  n --;
  foo(a, b);
  foo();
  ;

}
