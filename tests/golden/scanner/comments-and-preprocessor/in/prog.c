#include <stdio.h>
/* a comment
   over lines */
int a; /* one */ int b; /* two */
void main() // entry
{
  a = 1; // set
  b = 2;
}
// last line without newline