/* Declares x twice with the same type, with y in between. */
int x;
bool y;
int x;
