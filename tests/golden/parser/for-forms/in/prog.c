/* Tries for with an empty header, an empty body and a braced one. */
void main()
{
  for (;;) x++;
  for (i = 0; i < n; i++) { }
  for (i = 0; i < n; i++) { t = t + i; }

}
