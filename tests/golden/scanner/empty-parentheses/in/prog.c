/* Calls with empty parentheses, including one whose semicolon is a line below. */
void main()
{
  x = f() + 1;
  f();
  g( ) ;
  h()
  ;
}
