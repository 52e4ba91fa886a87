/* The array size is the name n, not a number. */
int a[n];
