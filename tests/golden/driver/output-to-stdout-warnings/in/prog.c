/* A local in f repeats a global's name, and main's assignment contains a $. */
int clash;
void f()
{
  int clash;
}
void main() { clash = 2 $; }
