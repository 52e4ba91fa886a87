/* The return type of main is int, and its body is empty. */
int main() { }
