void main()
{
  print("hello", "world");
  print("a\tb\n");
  print("it\'s \"quoted\" c:\\dir\\");
  q = "unclosed;

}
