/* report.c: prints a small table with tabs, line breaks and quotes. */
string title;
int lines;

void heading(string text)
{
  print("== ", text, " ==\n");
}

void main()
{
  title = "Weekly \"widget\" report";
  heading(title);
  print("day\tmade\tsold\n");
  print("mon\t12\t9\n");
  print("tue\t15\t14\n");
  print("It\'s the end of the table.\n\n");
  lines = 5;
}
