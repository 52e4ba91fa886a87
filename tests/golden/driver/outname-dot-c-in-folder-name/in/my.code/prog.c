/* An empty main under a folder whose own name contains .c. */
void main() { }
