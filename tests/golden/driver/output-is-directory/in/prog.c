/* A void main with an empty body is the whole program. */
void main() { }
