/* The empty f is the only function, so main is not defined. */
void f()
{
}
