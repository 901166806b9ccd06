// qorscript --frames 1 --globals n,m,t
// A fault in a run of plain statements names the line of the statement
// that faulted (line 14), not the run's first (line 10), and ends the call
// there: the statement after it does not run (n stays 1).
int n;
int m;
int t[4];
int OPEN()
{
  n = 1;
  m = 2;
  t[n] = 5;
  m = t[n] + 1;
  t[m * 10] = 3;
  n = 9;
}
int LOOP()
{
}
int CLOSE()
{
}
