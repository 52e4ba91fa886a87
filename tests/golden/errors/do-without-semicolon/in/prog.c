/* The do loop ends after its condition without a semicolon. */
void main()
{
  do { } while (x)
}
