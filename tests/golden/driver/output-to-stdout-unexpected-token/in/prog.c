/* Assigns to the undeclared x at global level, ahead of main. */
int a;
int b;
x = 1;
void main() { }
