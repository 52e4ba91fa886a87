/* Only an empty main, so there is nothing to declare or run. */
void main() { }
