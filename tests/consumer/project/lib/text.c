/* main sets the global name and hands it to greet, which prints it. */
string name;

void greet(string who)
{
  print("hello\t");
  print(who);
  print("\n");
}

void main()
{
  name = "it\'s me";
  greet(name);
}
