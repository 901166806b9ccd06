// qorscript --frames 2 --globals g,opened
// The globals are printed once the parallel runs started so far have
// ended: g is slow()'s whole count after OPEN, on every run, and after
// the frames, where each LOOP starts it again (a start waits for the run
// before it).
int g;
int opened;
parallel slow()
{
  int i;
  for (i = 0; i < 3000000; i++)
  {
    g = g + 1;
  }
}
int OPEN()
{
  g = 0;
  slow();
  opened = 1;
}
int LOOP()
{
  slow();
}
int CLOSE()
{
}
