/* Holds an empty main and no declarations. */
void main() { }
