/* A bare return stands at global level after a declaration. */
int x;
return;
