/* counter.c: a tally counter that wraps at a ceiling and counts its wraps,
   like the seconds hand of a clock. */
int ticks;
int wraps;
int ceiling;

void tick()
{
  ticks++;
  if (ticks >= ceiling) {
    ticks = 0;
    wraps++;
  }
}

void main()
{
  int i;
  ceiling = 60;
  ticks = 0;
  wraps = 0;
  for (i = 0; i < 150; i++)
    tick();
  print("wraps: ", wraps);
  print("ticks: ", ticks);
}
