// qorscript --budget 60 --frames 4 --globals n
// The budget is per call: each frame runs its short loop in full.
int n;
int i;
int OPEN()
{
}
int LOOP()
{
  for (i = 0; i < 10; i++)
  {
    n = n + 1;
  }
}
int CLOSE()
{
}
