/* functions.c: functions with parameters and results.  Each function uses
   names of its own: a name that another function already uses is renamed
   in the script, with a warning. */
int square(int n)
{
  return n * n;
}

int larger(int a, int b)
{
  if (a > b) return a;
  return b;
}

long power(int base, int exponent)
{
  long result;
  int k;
  result = 1;
  for (k = 1; k <= exponent; k++)
    result = result * base;
  return result;
}

void report(string label, long value)
{
  if (value < 0) {
    print(label, ": negative");
    return;
  }
  print(label, ": ", value);
}

void main()
{
  long best;
  best = larger(square(3), power(2, 3));
  report("best", best);
}
