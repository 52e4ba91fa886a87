/* Assigns numbers in several notations, then text in both quote styles. */
int x;
string s;
void main()
{
  x = 0x10;
  x = 010;
  x = 1.5;
  x = 10L;
  x = 0;
  x = 10;
  x = -7;
  s = 'a';
  s = "a";
}
