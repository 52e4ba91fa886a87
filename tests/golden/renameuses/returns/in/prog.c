/* The parameter v hides the global that main passes and sets. */
int v;
int twice(int v) { return v + v; }
int pick(int v, int w)
{
  if (v > w) return v;
  return w;
}
void main() { v = twice(v); return; }
