/* After the do body x++ comes an assignment, not while. */
void main()
{
  do x++; x = 1;
}
