/* An empty main, with no globals and no other functions. */
void main() { }
