/* A prefix increment stands alone as the only statement of main. */
int x;
void main()
{
  ++x;
}
