/* Locals swap the globals' types, so what a negation applies to depends on scope. */
int done;
bool n;
void f()
{
  bool done;
  int n;
  if (!done) done = !n;
  while (!n) n = 1;
  if (!other) done = !done;
}
void main() { if (!done) done = 1; }
