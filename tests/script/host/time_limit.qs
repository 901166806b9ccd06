// qorscript --time-limit 0.2 --frames 2 --globals done
// An endless loop ended by the time limit: the fault names OPEN, the
// statement after the loop never runs and no frame runs afterwards.
int done;
int OPEN()
{
  int i;
  int z;
  int k;
  z = 0;
  k = 10;
  for (i=z;i<k;i++) k = k + 1;
  done = 1;
}
int LOOP()
{
  done = 2;
}
int CLOSE()
{
}
