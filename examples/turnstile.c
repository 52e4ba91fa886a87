/* turnstile.c: a coin-operated turnstile as a small state machine.
   States: 0 locked, 1 unlocked, 2 alarm.
   Events: 1 coin, 2 push, 3 reset by the attendant. */
byte state;
int coins;
int passes;
int alarms;
bool halted;

void step(byte event)
{
  if (state == 0) {
    if (event == 1) {
      coins++;
      state = 1;
    } else if (event == 2) {
      alarms++;
      state = 2;
    }
  } else if (state == 1) {
    if (event == 2) {
      passes++;
      state = 0;
    } else if (event == 1)
      coins++;
  } else {
    if (event == 3) state = 0;
  }
}

void main()
{
  byte signal;
  state = 0;
  halted = false;
  signal = 1;
  do {
    step(signal);
    signal++;
    if (alarms > 3) halted = true;
  } while (signal <= 3 && !halted);
  print("coins ", coins, " passes ", passes, " alarms ", alarms);
}
