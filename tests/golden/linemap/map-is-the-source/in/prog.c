/* Defines main with an empty body and declares nothing. */
void main() { }
