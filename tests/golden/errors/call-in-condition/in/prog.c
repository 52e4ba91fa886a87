/* The if condition is a call with empty parentheses. */
void main()
{
  if (f()) y = 1;
}
