/* Calls helper from main, which comes before helper's definition. */
void main()
{
  int n;
  helper(n);
}
void helper(byte k)
{
  bool flag;
  flag = k;
}
