/* Declares a global int and calls setcell with 1 from main. */
int cell;

void setcell(int v)
{
    *cell = v;
}

void main()
{
    setcell(1);
}
