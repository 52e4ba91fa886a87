/* Negates two globals whose names differ only in letter case. */
bool n;
int N;
void main()
{
  if (!N) N = 1;
  if (!n) n = !n;
}
