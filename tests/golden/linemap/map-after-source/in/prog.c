/* The whole program is an empty main on one line. */
void main() { }
