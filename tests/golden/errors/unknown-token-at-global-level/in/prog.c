/* A lone plus sign follows the declaration at global level. */
int a;
+
