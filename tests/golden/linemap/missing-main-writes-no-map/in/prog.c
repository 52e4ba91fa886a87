/* Declares one global and defines no function, main included. */
int a;
