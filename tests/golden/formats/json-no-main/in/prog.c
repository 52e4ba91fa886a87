/* Only f is defined, with an empty body, and no main. */
void f()
{
}
