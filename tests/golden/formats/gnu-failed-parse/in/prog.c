/* A complete declaration comes before a lone plus sign. */
int a;
+
