/* A braced if stands at global level, outside any function. */
int a;
if (a) { }
