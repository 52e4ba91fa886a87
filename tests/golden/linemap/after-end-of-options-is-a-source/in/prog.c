/* Nothing but an empty main on a single line. */
void main() { }
