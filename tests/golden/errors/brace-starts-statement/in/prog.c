void main()
{
  {
}
