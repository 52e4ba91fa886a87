/* Calls tick once, which raises the static counter from 0 to 1. */
static int counter;

void tick()
{
    counter++;
}

void main()
{
    tick();
}
