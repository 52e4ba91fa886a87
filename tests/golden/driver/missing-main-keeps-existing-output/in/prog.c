/* One global variable and no function, so main is not defined. */
int x;
