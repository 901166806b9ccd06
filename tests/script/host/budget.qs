// qorscript --budget 5000 --frames 3 --globals n,m,k
// An endless loop in a function OPEN calls: the call ends at the budget,
// the fault names OPEN, and LOOP and CLOSE never run.
int n;
int m;
int k;
int spin()
{
  while (1 == 1)
  {
    n = n + 1;
  }
  return 0;
}
int OPEN()
{
  m = 1;
  spin();
  m = 2;
}
int LOOP()
{
  k = k + 1;
}
int CLOSE()
{
  k = 100;
}
