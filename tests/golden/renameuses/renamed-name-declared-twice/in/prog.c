/* Two locals of f share the name of the global n. */
int n;
void f()
{
  int n;
  int n;
}
void main() { }
