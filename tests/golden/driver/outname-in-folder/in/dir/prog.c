/* An empty main inside a folder, so its path has two parts. */
void main() { }
