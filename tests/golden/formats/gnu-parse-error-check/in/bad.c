/* All on one line, an if has a declaration as its body. */
void main() { if (x) int y; }
