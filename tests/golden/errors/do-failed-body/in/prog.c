/* The word else stands where the body of do would begin. */
void main()
{
  do else
}
