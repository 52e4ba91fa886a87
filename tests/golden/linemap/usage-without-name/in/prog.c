/* A bare main with nothing in its body. */
void main() { }
