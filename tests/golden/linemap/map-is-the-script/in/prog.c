/* A program whose only function, main, does nothing. */
void main() { }
