/* A one-line main without statements, and nothing else. */
void main() { }
