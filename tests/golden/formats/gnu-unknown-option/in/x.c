/* A bare main with no parameters and nothing in its body. */
void main() { }
