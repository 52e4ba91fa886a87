// An empty void main in a file with the .cpp ending.
void main() { }
