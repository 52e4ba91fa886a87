/* Holds strings with apostrophes, escapes and adjacent literals, also across lines. */
string s;
void main()
{
  s = "it's";
  s = "a\rb";
  s = "c:\\dir";
  s = "say \"hi\"";
  s = "tab\tand\n";
  s = "don\'t";
  s = "one" "two";
  print("a", "b");
  s = "first"
      "second";
}
