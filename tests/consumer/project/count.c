/* Adds one to total if it is 0 and ready is false, then prints. */
int total;
bool ready;
void main()
{
  if (total == 0 && !ready) total++;
  print("Hi\n");
}
