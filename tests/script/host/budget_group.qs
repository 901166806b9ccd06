// qorscript --frames 1 --budget 2999 --globals n,k
// Every statement is one of the budget, also the second of a loop body of
// two assignments that compiled code runs as one group: 3 a round, so
// 2999 statements end the call after n = n + 1 of round 1000 (line 15).
int n;
int k;
int OPEN()
{
}
int LOOP()
{
  int i;
  for (i = 0; i < 100000; i++)
  {
    n = n + 1;
    k = k + 1;
  }
}
int CLOSE()
{
}
