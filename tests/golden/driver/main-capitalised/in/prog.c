/* An empty function named Main, with a capital M, stands alone. */
void Main() { }
