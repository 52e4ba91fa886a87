/* Another name follows the closing bracket with no comma or semicolon between. */
int a[3] b;
