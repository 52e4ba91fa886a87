/* One global is declared, then a plus sign stands by itself. */
int a;
+
