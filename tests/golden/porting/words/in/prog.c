/* Declares locals with qualifiers, a struct type and a double. */
int n;
void main()
{
  const int k;
  static int m;
  unsigned int u;
  double d;
  struct point p;
  n = 1;
}
