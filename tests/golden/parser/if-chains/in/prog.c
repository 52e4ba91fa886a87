/* Chains branches with both else if and the one-word elseif. */
void main()
{
  if (k == 1) x = 1;
  else if (k == 2) { x = 2; }
  elseif (k == 3) x = 3;
  else x = 4;
  if (a == 1) x = 2; else { y = 3; }

}
