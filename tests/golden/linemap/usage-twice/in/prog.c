/* Consists of a single function, main, without statements. */
void main() { }
