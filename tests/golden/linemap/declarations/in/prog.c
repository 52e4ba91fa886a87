/* Globals stand before, between and after the functions, and one declaration spans two lines. */
int a, b;
long big[10];
char c;

int f(int x) {
  int local, other;
  string s;
  local = x;
  return local;
}

bool late;
void main()
{
  int m;
  byte k[4];
  word w,
       v;
  m = f(1);
}
int after;
int local;
