/* An empty main with its braces on lines of their own. */
void main()
{
}
