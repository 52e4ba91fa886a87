/* An empty main in a file whose name has two dots. */
void main() { }
