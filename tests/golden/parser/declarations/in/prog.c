/* Declares comma lists, mixed-case types and array sizes from -2 to 99999999999. */
int a, b[3], c;
int z[0];
int neg[-2];
long big[99999999999];
bool f1; char f2; string f3; byte f4; short f5; Integer f6; word f7; longInt f8; void f9;
void g();
void main()
{
  x = 1;
  Word w, list[10];
  if (x) { char inner; }
}
