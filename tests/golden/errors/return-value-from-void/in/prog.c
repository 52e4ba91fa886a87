/* The return in this void main carries the value 1. */
void main()
{
  return 1;
}
