/* An empty main that returns int instead of void. */
int main() { }
