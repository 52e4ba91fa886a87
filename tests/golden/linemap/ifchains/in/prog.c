/* Writes if chains in one-line, braced and unbraced forms, some spread over several lines and one
   nested. */
int k;
bool b;
void main()
{
  if (k == 1) k = 2;
  if (k == 1) { k = 2; } else { k = 3; }
  if (k == 1)
  {
    k = 2;
  }
  else if (k == 2)
  {
    k = 3;
  }
  else if (!b)
    k = 4;
  else
  {
    if (b) { k = 5; }
  }
  if (k > 0) {
    if (k > 1) k = 0;
    else k = 1;
  }
}
