/* An empty main is all there is to translate. */
void main() { }
