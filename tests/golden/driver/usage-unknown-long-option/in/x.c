/* An empty main is the whole program, without declarations or statements. */
void main() { }
