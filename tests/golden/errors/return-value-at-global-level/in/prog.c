/* A return with a value is the body of a global if. */
int a;
if (a) return 1;
