/* Places if and while statements at global level, outside main. */
int a;
if (a) ;
if (a) x = 1;
while (a) a--;
void main()
{
  a = 2;
}
