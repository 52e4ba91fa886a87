/* Three functions reuse the parameter name p0, each in its own scope. */
int h0(int p0) { return p0; }
int h1(int p0) { return p0; }
int h2(int p0) { return p0; }
void main() { }
